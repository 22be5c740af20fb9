#pragma once
// The UI layer of a scene: every open view, laid out in screen pixels over the world, drawn above
// it, taking the pointers that land on it. One UIRoot per scene (UIRoot::Of finds it).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "ui/text_field.h"
#include "ui/ui_context.h"
#include "ui/view.h"

namespace ui {

// The six scale constants of the Constants resource.
struct ScaleConstants {
  float minScreenWidth = 360.0f;
  float maxScreenWidth = 800.0f;
  float minScaleFactor = 1.0f;
  float maxScaleFactor = 1.25f;
  float referenceDPI = 160.0f;
  float fallbackDPI = 160.0f;
};
// Pixels per dp for a screen `widthPx` wide at `dpi` (0: not reported, the fallback is used).
// A zero reference density gives 1; equal screen widths give the min factor below them, the max above.
float ComputeScaleFactor(const ScaleConstants& constants, float widthPx, float dpi);

using DialogBuilder = std::function<std::shared_ptr<Dialog>(UIRoot& root)>;

class UIRoot : public eng::Component {
 public:
  // The first active UIRoot of the scene, or null.
  static UIRoot* Of(eng::Scene& scene);

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  void Draw(eng::DrawList& list) override;

  // The input the root reads and answers pointerOverUI for (non-owning; null detaches).
  void setInput(eng::Input* input);
  eng::Input* input() const { return _input; }

  // Pixels per dp; the game sets it each frame (ScaleUI).
  float scaleFactor() const { return _ctx.dp; }
  void setScaleFactor(float pxPerDp);
  // Screen size in pixels; by default the scene's eng::Screen.
  void setScreenSize(float width, float height);
  const UIContext& context();

  // Lowest draw layer used; views stack above it.
  int baseLayer = eng::DrawLayer::UI;

  // Views. Open adds a view (without animating); Show on a view opens it too.
  void Open(const ViewPtr& view);
  void Close(View* view);
  const std::vector<ViewPtr>& views() const { return _views; }

  // Whether a point / a pointer (finger id or eng::kMousePointerId) is over an open view. A pointer
  // that went down on the UI stays "over the UI" until it is released.
  bool IsOverUI(eng::Vec2 screenPoint);
  bool IsPointerOverUI(int pointerId);

  // Dialogs the kit builds, shown at once.
  std::shared_ptr<Dialog> ShowAlert(std::string body, std::string affirmativeText, std::function<void()> onAffirmative,
                                    std::string title = {}, std::string icon = {}, std::string dismissiveText = {},
                                    std::function<void()> onDismissive = {});
  std::shared_ptr<Dialog> ShowSimpleList(std::vector<Dialog::Option> options, std::function<void(int)> onItemClick,
                                         std::string title = {}, std::string icon = {});
  // One snackbar at a time: a new one replaces the one shown.
  std::shared_ptr<Snackbar> ShowSnackbar(std::string_view text, float duration, std::string_view actionText = {},
                                         std::function<void()> onAction = {});
  // Lays out a snackbar of `text` and `actionText` for the next ShowSnackbar, as PrepareToast does
  // for a toast: a screen calls it as it opens for a message it will show during play. A text that
  // differs then only in a number on one line is laid out again in the same room.
  void PrepareSnackbar(std::string_view text, std::string_view actionText);
  std::shared_ptr<Snackbar> currentSnackbar() const;
  void HideSnackbar();
  std::shared_ptr<Toast> ShowToast(std::string_view text, float duration = 2.0f);
  // Lays out `text` in the toast the next ShowToast will use, so that showing that text during play
  // costs no allocation: a screen calls it as it opens, for a toast it will show later. Nothing
  // happens while that toast is still up.
  void PrepareToast(std::string_view text);

  // Dialog templates by name ("Prefabs/LevelEndDialog"). Instantiate builds one, not shown; null
  // (logged) when the name is unknown or the builder gave nothing.
  void RegisterDialog(const std::string& name, DialogBuilder builder);
  bool HasDialog(const std::string& name) const;
  std::shared_ptr<Dialog> InstantiateDialog(const std::string& name);

  // Where pasted text comes from (the platform's clipboard); empty: pasting does nothing.
  std::function<std::string()> clipboardText;

  // The text field that has the keyboard, or null.
  TextField* focusedField() const { return _focused; }
  void Focus(TextField* field);

  // Runs one frame of pointer routing with the given input (Update does it with input()).
  void RouteInput(const eng::Input& input);

 private:
  void Relayout();
  // The spare toast exists, is not up, and nobody else holds it.
  bool SpareToastFree() const;
  // The same for the spare snackbar.
  bool SpareSnackbarFree() const;
  // Bottom to top, into `out` (kept by the caller so that no frame allocates).
  void Ordered(std::vector<View*>& out);
  // Lays out `v` during an in-order pass and notes the bottom sheets for the views above them.
  void LayoutInOrder(View* v);
  View* TopAt(eng::Vec2 p);
  void ForgetView(View* view);

  eng::Input* _input = nullptr;
  UIContext _ctx;
  bool _fixedScreen = false;
  std::vector<ViewPtr> _views;
  std::vector<View*> _updateOrder, _drawOrder, _hitOrder;
  std::vector<int> _rankScratch;
  // The controls of the view under a new touch, searched for a text field (kept between touches).
  std::vector<Control*> _focusScratch;
  std::map<int, std::weak_ptr<View>> _captured;
  std::map<std::string, DialogBuilder> _templates;
  std::weak_ptr<Snackbar> _snackbar;
  std::weak_ptr<Toast> _toast;
  std::shared_ptr<Toast> _spareToast;
  // The last snackbar, kept to be shown again with its laid-out text once it has gone.
  std::shared_ptr<Snackbar> _spareSnackbar;
  TextField* _focused = nullptr;
  std::weak_ptr<View> _focusedOwner;
};

}  // namespace ui
