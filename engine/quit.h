#pragma once
// A request from the game to end the run (the back key on the home screen). The game loop stops
// after the frame in which it was made.
#include "engine/scene.h"

namespace eng {

struct QuitRequest {
  bool requested = false;
  static void Request(Scene& scene) {
    if (QuitRequest* q = scene.service<QuitRequest>()) q->requested = true;
    else scene.AddService<QuitRequest>().requested = true;
  }
  static bool Requested(const Scene& scene) {
    const QuitRequest* q = scene.service<QuitRequest>();
    return q != nullptr && q->requested;
  }
};

}  // namespace eng
