#pragma once
// Small shared helpers of the sandbox: texts by key, the scene's UI root.
#include <string>

#include "engine/scene.h"

namespace ui {
class UIRoot;
}

// The Strings text of `key`; empty without a resource manager.
std::string SandboxText(const std::string& key);
// The scene's UI root, or null (logged once per call site's use).
ui::UIRoot* SandboxUIRoot(eng::Scene& scene);
void SandboxToast(eng::Scene& scene, const std::string& text);
