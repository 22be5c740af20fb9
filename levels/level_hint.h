#pragma once
// The solver's hint for a stuck player: after a few planets launched in a built-in level ended
// without going round a black hole, a ghost pull shows the first launch of the level's stored
// solution, where to touch and where to pull to, drawn where it works on this screen. Like the
// first level's tutorial it goes while a launched planet finds its way and comes back for the
// launch still to make: the first again when every planet is lost; the solver's next one for a
// player who follows the ghosts where nothing of the level moves, at the moment the solver made
// it, the universe holding there until the player's launch is away.
//
// The stored launch is right for the universe as the level starts. Where nothing in the level moves,
// that is the universe whenever none of the player's planets is in play, and the ghost shows by
// itself. Where moons or rocks move, the hint waits for the player to ask (`ShowFromStart`, the
// HUD's bulb): the level starts again and the universe holds still at the moment the solver let go,
// until the player's launch is away.
#include <functional>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/camera.h"
#include "engine/clock.h"
#include "engine/draw_list.h"
#include "engine/math.h"
#include "levels/stored_solution.h"

class Level;
class NavigationFSM;
class Universe;
class Body;

class LevelHint : public Behavior {
 public:
  Level* level = nullptr;
  NavigationFSM* navigationFSM = nullptr;
  Universe* universe = nullptr;
  // Whether a tutorial of its own is showing the way; the solver's hint stays out of its way.
  std::function<bool()> tutorialShowing;

  // The name of the clock put over the bodies' clock while the universe holds for the hint.
  static constexpr const char* kHoldClock = "HintHold";

  void Start() override;
  void OnDestroy() override;
  void Update() override;
  void Draw(eng::DrawList& list) override;

  // Planets launched since the level was opened that ended (swallowed, flown off, or given up by a
  // restart) without ever going round a black hole.
  int failedLaunches() const { return _failed; }
  // The failures after which the hint is offered (Constants "level_hint_after_failed_launches").
  int failuresForHint() const;
  // The hint is there to be had: a built-in level in play with a stored solution, enough failures,
  // and no tutorial of its own showing.
  bool available() const;
  // The ghost is on the screen now.
  bool shown() const { return _shown; }
  // The universe holds still for the hint.
  bool holding() const { return _holding; }
  // Where the ghost's finger goes down and lets go, in screen pixels, as drawn this frame.
  const StoredSolution::Pull& ghost() const { return _ghost; }
  // Which of the solver's launches the ghost shows (0: the first).
  int step() const { return _step; }
  // The HUD's bulb: the level from its start, and the ghost over it as soon as it is right.
  void ShowFromStart();

 private:
  struct Tracked {
    Body* body = nullptr;
    bool counted = false;
    // The bodies' clock when its flight began; below 0 while it is still held.
    float launchedAt = -1.0f;
  };

  void Opened();
  void Restarting();
  void Restarted();
  void TrackLaunches();
  bool InPlay(const Body* b) const;
  // The level's universe moves (or has changed since it was opened), so the hint needs the start.
  bool LevelMoves() const;
  // Whether the ghost fits the universe as it is now, and which launch it shows (`_step`).
  bool Ready();
  // When the solver's launch `index` began its flight, on the clock of its run (from the start).
  float SolverFlightStart(int index) const;
  // The frame of the solver's run in which that launch began its flight.
  int SolverFlightFrame(int index) const;
  float BodiesTime() const;
  void ReleaseOnceLaunched();
  void Hold();
  void Release();
  bool PointerOnUniverse() const;
  void PlaceCaption(const eng::Camera2D& camera);

  std::vector<Tracked> _tracked;
  // Planets that belong to the level (a creation's own): never counted as launches.
  std::vector<Body*> _own;
  int _failed = 0;
  int _step = 0;
  // The launch the universe holds for (the number of planets in play then); -1: none.
  int _heldStep = -1;
  // A launch since the universe was last clear of the player's planets did not follow the ghost.
  bool _chainBroken = false;
  float _ghostSeenAt = -100.0f;
  bool _inPlay = false;
  bool _shown = false;
  bool _holding = false;
  // Asked for from the start: the universe is the level's own until the player's launch is away.
  bool _fromStart = false;
  float _startClockTime = 0.0f;
  float _holdAt = 0.0f;
  float _shownFor = 0.0f;
  std::string _caption;
  float _captionWidth = 0.0f;
  eng::Rect _captionBox;
  StoredSolution::Pull _ghost;
  eng::GlobalClock* _bodiesParent = nullptr;
};
