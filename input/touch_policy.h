#pragma once
// What a touch on the universe means on the screen shown. The level flow says it for its screens and
// the sandbox for its editor; the pointer slots ask whichever one the scene has installed in
// UserInput. A touch that lands on the UI never gets here.
#include "engine/math.h"

class Body;

class TouchPolicy {
 public:
  enum class Action {
    Nothing,  // the bodies are left alone (the touch may have opened a panel)
    Create,   // a new body from the factory's template under the finger, launched by the pull
    Take,     // the finger holds the touched body: the pull moves a fixed one, relaunches a moving one
  };

  virtual ~TouchPolicy() = default;

  // A finger came down on the universe at `world`; `touched` is the body under it, or null on
  // empty space.
  virtual Action TouchBegan(Body* touched, eng::Vec2 world) = 0;
  // The finger holds `body` (the one it created or took) from now on.
  virtual void HoldBegan(Body& body) = 0;
  // The finger lifted from `body`, which still exists. True when the release launched a body that
  // this touch created: running the bodies' clock back past the launch takes the body away again.
  virtual bool HoldEnded(Body& body) = 0;
};
