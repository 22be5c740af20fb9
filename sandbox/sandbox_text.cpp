/*
 * Looks up sandbox texts and the scene's UI root, and turns a missing resource manager or root
 * into an empty text, a null or a skipped toast.
 */
#include "sandbox/sandbox_text.h"

#include "engine/log.h"
#include "services/resource_manager.h"
#include "ui/ui_root.h"

std::string SandboxText(const std::string& key) {
  ResourceManager* r = ResourceManager::instance();
  return r ? r->strings().text(key) : std::string();
}

ui::UIRoot* SandboxUIRoot(eng::Scene& scene) {
  ui::UIRoot* root = ui::UIRoot::Of(scene);
  if (!root) eng::Log::error("The sandbox needs a UI root in the scene.");
  return root;
}

void SandboxToast(eng::Scene& scene, const std::string& text) {
  if (ui::UIRoot* root = SandboxUIRoot(scene)) root->ShowToast(text);
}
