#pragma once
// Controls how fast the bodies move: eases the "Bodies" clock to an almost-still pause and back.
#include "core/behavior.h"
#include "engine/clock.h"

class TimeManager : public Singleton<TimeManager> {
 public:
  static constexpr float kPausedScale = 0.02f;

  bool paused = false;
  // The bodies' normal speed, used by Resume(0).
  float _globalSpeed = 1.0f;

  bool notPaused() const { return !paused; }
  float timeScale() const;
  void setTimeScale(float value);
  bool timeScaleNot1() const { return timeScale() != 1.0f; }

  void Pause();
  void Resume(float speed);
  void OnPausedChanged(bool value);

 private:
  eng::GlobalClock& clock() const;
};
