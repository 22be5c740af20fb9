#pragma once
// Typed text: a single-line field and the validator that judges its text.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/input.h"
#include "ui/control.h"

namespace ui {

// Decides whether a field's text is acceptable. The field hands itself over with Init when the
// validator is set and asks IsTextValid after each change; the validator may be a scene component.
class TextFieldValidator {
 public:
  virtual ~TextFieldValidator() = default;
  virtual void Init(TextField& /*field*/) {}
  virtual bool IsTextValid() = 0;
};

// A single-line UTF-8 text field: floating label, caret, backspace by code point, maximum length in
// code points, a validation message under the line.
class TextField : public Control {
 public:
  TextField() = default;
  explicit TextField(std::string label, size_t maxLength = 0);

  float Measure(const UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  TextField* FocusTarget() override { return interactable ? this : nullptr; }

  const std::string& text() const { return _text; }
  // Replaces the text (cleaned and cut to maxLength), puts the caret at its end, validates and calls
  // onChanged when the text differs.
  void setText(std::string_view text);
  // Inserts typed text at the caret, within maxLength.
  void Insert(std::string_view utf8);
  void Backspace();
  void DeleteForward();
  void MoveCaret(int codePoints);
  void CaretHome() { _caret = 0; }
  void CaretEnd() { _caret = _text.size(); }
  size_t caret() const { return _caret; }  // byte offset
  // Reads this frame's typed text and editing keys; called by the root while focused.
  void HandleInput(const eng::Input& input);

  bool focused() const { return _focused; }
  void setFocused(bool f) { _focused = f; }

  // Non-owning; may be a component. Init(*this) runs here; null removes it.
  void setValidator(TextFieldValidator* validator);
  // Owning form, for a validator made for this field alone: it lives as long as the field does.
  void setValidator(std::shared_ptr<TextFieldValidator> validator);
  // A validator as a function, for callers without a component.
  void setValidator(std::function<bool(const std::string&)> isValid);
  bool valid() const { return _valid; }
  // Shown in the error colour under the field while the text is invalid.
  std::string invalidMessage = "Text is invalid.";
  // Shown under the field while the text is valid; empty for none.
  std::string helperText;

  std::string label;
  size_t maxLength = 0;  // code points; 0: no limit
  std::function<void(const std::string&)> onChanged;

 private:
  void Changed();
  std::string _text;
  size_t _caret = 0;
  bool _focused = false;
  bool _valid = true;
  TextFieldValidator* _validator = nullptr;
  std::shared_ptr<TextFieldValidator> _ownedValidator;
  std::function<bool(const std::string&)> _isValid;
  float _scrollX = 0.0f;
};

}  // namespace ui
