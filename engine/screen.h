#pragma once
// The window's size in pixels, kept per scene by the platform loop.
#include "engine/scene.h"

namespace eng {

class Screen {
 public:
  static Screen& Of(Scene& scene) {
    if (Screen* s = scene.service<Screen>()) return *s;
    return scene.AddService<Screen>();
  }
  int width = 540;
  int height = 960;
  float dpiScale = 1.0f;
  // Portrait or square: the records' landscape coordinates are exchanged.
  bool portrait() const { return width <= height; }
};

}  // namespace eng
