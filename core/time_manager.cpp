#include "core/time_manager.h"

#include "engine/tween.h"

eng::GlobalClock& TimeManager::clock() const { return eng::Clocks::Of(scene()).Get("Bodies"); }

float TimeManager::timeScale() const { return clock().localTimeScale(); }

void TimeManager::setTimeScale(float value) {
  // Setting the local scale recomputes the effective one at once.
  clock().setLocalTimeScale(value);
}

void TimeManager::Pause() {
  // Easings are not cancelled: if two run, the one that finishes last leaves its target.
  Tweens(scene())
      .To([this] { return timeScale(); }, [this](float v) { setTimeScale(v); }, kPausedScale, 0.5f)
      .SetLink(life());
  paused = true;
}

void TimeManager::Resume(float speed) {
  if (speed == 0.0f) speed = _globalSpeed;
  Tweens(scene())
      .To([this] { return timeScale(); }, [this](float v) { setTimeScale(v); }, speed, speed)
      .SetLink(life());
  paused = false;
}

void TimeManager::OnPausedChanged(bool value) {
  if (value) {
    Pause();
  } else {
    Resume(0.0f);
  }
}
