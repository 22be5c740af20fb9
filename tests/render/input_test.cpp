/*
 * These tests feed raw finger, mouse, key and text events to an Input and check what a game would
 * read in that frame. Each frame starts with BeginFrame, which ages the state left by the previous
 * one; events come next and queries last. Began, Ended, button and key edges, typed text and
 * scrolling last for a single frame. When a press and its release arrive in the same frame, the
 * release is held back until the next, so that both can be seen.
 */
#include "engine/input.h"

#include <gtest/gtest.h>

#include "engine/log.h"

using eng::Input;
using eng::Key;
using eng::TouchPhase;
using eng::Vec2;

namespace {

// Gives each test its own Input, with no touches or keys left over from another test. The Frame
// overload without events shows how state changes through ageing alone.
class InputTest : public ::testing::Test {
 protected:
  // One frame: age the previous one, then deliver this frame's events.
  template <typename F>
  void Frame(F&& events) {
    input.BeginFrame();
    events();
  }
  void Frame() { input.BeginFrame(); }

  Input input;
};

TEST_F(InputTest, LiftingFingerZeroMakesFingerOneTheNewIndexZero) {
  Frame([&] {
    input.FingerDown(0, 10, 10);
    input.FingerDown(1, 200, 300);
  });
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);

  Frame([&] { input.FingerUp(0, 12, 14); });
  ASSERT_EQ(input.touchCount(), 2);  // the lifted finger is still seen, as Ended, for one frame
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{12, 14}));
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Stationary);

  // This BeginFrame drops the ended touch and finger 1 moves down to index 0. An index is
  // therefore valid only within a frame; to follow a finger, compare fingerId.
  Frame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 1);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{200, 300}));
}

TEST_F(InputTest, PhasesAgeAndDeltasAreSinceTheLastFrame) {
  Frame([&] { input.FingerDown(3, 100, 100); });
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  Frame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  // Two moves in one frame add up: from (100, 100) through (110, 100) to (120, 95) gives a delta
  // of (20, -5), measured from the last frame's position.
  Frame([&] {
    input.FingerMove(3, 110, 100);
    input.FingerMove(3, 120, 95);
  });
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{20, -5}));
  Frame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{0, 0}));
}

TEST_F(InputTest, ATapShorterThanAFrameIsBeganThenEnded) {
  // The move updates the position to (55, 60) but leaves the phase at Began. The lift at (56, 61)
  // waits for the next frame, and the touch is gone in the one after.
  Frame([&] {
    input.FingerDown(0, 50, 60);
    input.FingerMove(0, 55, 60);
    input.FingerUp(0, 56, 61);
  });
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{55, 60}));
  Frame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{56, 61}));
  Frame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputTest, ATouchAgainInTheFrameItLiftedStartsInTheNextFrame) {
  Frame([&] { input.FingerDown(0, 10, 10); });
  // The same finger id lifts and lands again. The old touch must be seen as Ended first, so the
  // new one is held back and appears as Began a frame later, at its own position.
  Frame([&] {
    input.FingerUp(0, 10, 10);
    input.FingerDown(0, 300, 300);
  });
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{300, 300}));
}

TEST_F(InputTest, TheMouseIsPointerZeroOnlyWithoutTouches) {
  Frame([&] { input.MouseDown(0, 40, 50); });
  ASSERT_EQ(input.pointerCount(), 1);
  EXPECT_EQ(input.GetPointer(0).id, eng::kMousePointerId);
  EXPECT_EQ(input.GetPointer(0).phase, TouchPhase::Began);
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  EXPECT_TRUE(input.GetMouseButton(0));

  // A finger takes over pointer 0 and the held mouse is no longer listed, so the count stays at 1.
  Frame([&] {
    input.MouseMove(45, 50);
    input.FingerDown(2, 400, 500);
  });
  ASSERT_EQ(input.pointerCount(), 1);
  EXPECT_EQ(input.GetPointer(0).id, 2);
  EXPECT_EQ(input.GetPointer(0).position, (Vec2{400, 500}));
  EXPECT_TRUE(input.GetMouseButton(0));  // the mouse itself still reads as held
  EXPECT_FALSE(input.GetMouseButtonDown(0));

  // The finger still counts as a touch in the frame it lifts, so the mouse becomes the pointer
  // again only in the following frame.
  Frame([&] { input.FingerUp(2, 400, 500); });
  Frame([&] { input.MouseMove(60, 70); });
  ASSERT_EQ(input.pointerCount(), 1);
  EXPECT_EQ(input.GetPointer(0).id, eng::kMousePointerId);
  EXPECT_EQ(input.GetPointer(0).phase, TouchPhase::Moved);
  // The mouse's position was tracked while the finger hid it: (60, 70) minus the earlier (45, 50)
  // gives (15, 20).
  EXPECT_EQ(input.GetPointer(0).deltaPosition, (Vec2{15, 20}));

  Frame([&] { input.MouseUp(0, 60, 70); });
  ASSERT_EQ(input.pointerCount(), 1);
  EXPECT_EQ(input.GetPointer(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  // With the button released and the Ended frame over, the mouse is no longer a pointer at all.
  Frame();
  EXPECT_EQ(input.pointerCount(), 0);
}

TEST_F(InputTest, AClickWithinOneFrameIsDownThenUp) {
  Frame([&] {
    input.MouseDown(0, 5, 5);
    input.MouseUp(0, 5, 5);
  });
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  EXPECT_FALSE(input.GetMouseButtonUp(0));
  Frame();
  EXPECT_FALSE(input.GetMouseButtonDown(0));
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  EXPECT_FALSE(input.GetMouseButton(0));
}

TEST_F(InputTest, KeysLastOneFrameAndOnlyEditingKeysRepeat) {
  Frame([&] {
    input.KeyDown(Key::Escape);
    input.KeyDown(Key::Backspace);
  });
  EXPECT_TRUE(input.GetKeyDown(Key::Escape));
  EXPECT_TRUE(input.GetKey(Key::Escape));
  // Both events are flagged as repeats. Backspace reports a new key-down for its repeat, while
  // Escape does not, so holding Escape acts once.
  Frame([&] {
    input.KeyDown(Key::Escape, true);
    input.KeyDown(Key::Backspace, true);
  });
  EXPECT_FALSE(input.GetKeyDown(Key::Escape));
  EXPECT_TRUE(input.GetKeyDown(Key::Backspace));
  Frame([&] { input.KeyUp(Key::Escape); });
  EXPECT_TRUE(input.GetKeyUp(Key::Escape));
  EXPECT_FALSE(input.GetKey(Key::Escape));
  // Backspace had no KeyUp, so it still reads as held.
  EXPECT_TRUE(input.GetKey(Key::Backspace));
}

TEST_F(InputTest, TextAndScrollAreForOneFrame) {
  // Pieces of text are joined in order of arrival, with non-ASCII bytes unchanged, and wheel steps
  // are summed: 1.5 + 1.0 = 2.5.
  Frame([&] {
    input.TextInput("Gr");
    input.TextInput("\xC3\xBC\xC3\x9F");
    input.MouseWheel(0, 1.5f);
    input.MouseWheel(0, 1.0f);
  });
  EXPECT_EQ(input.inputText(), "Gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(input.scrollDelta(), (Vec2{0, 2.5f}));
  Frame();
  EXPECT_TRUE(input.inputText().empty());
  EXPECT_EQ(input.scrollDelta(), (Vec2{0, 0}));
}

TEST_F(InputTest, BadIndicesAndStrayEventsAreReportedNotFatal) {
  eng::LogCapture log;
  // Neither finger was ever put down, and 9 is not a button Input tracks. Such events must not
  // create a touch.
  Frame([&] {
    input.FingerMove(7, 1, 1);
    input.FingerUp(8, 1, 1);
    input.MouseDown(9, 1, 1);
  });
  EXPECT_EQ(input.touchCount(), 0);
  // An index past the end returns a placeholder touch with finger id -1 and phase Canceled.
  eng::Touch t = input.GetTouch(0);
  EXPECT_EQ(t.fingerId, -1);
  EXPECT_EQ(t.phase, TouchPhase::Canceled);
  EXPECT_FALSE(input.GetMouseButton(9));
  EXPECT_FALSE(log.lines().empty());
}

TEST_F(InputTest, CancelAllReleasesEverything) {
  Frame([&] {
    input.FingerDown(0, 1, 1);
    input.MouseDown(0, 1, 1);
    input.KeyDown(Key::Left);
  });
  // CancelAll ends each kind of input in its own way: the touch stays for one frame as Canceled,
  // the mouse button reports a release, and the key stops reading as held.
  Frame([&] { input.CancelAll(); });
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  EXPECT_FALSE(input.GetKey(Key::Left));
  Frame();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputTest, PointerOverUIAsksTheUiKit) {
  // With no callback set the answer is false. Once set, the callback receives the pointer id and
  // its result is passed on.
  EXPECT_FALSE(input.IsPointerOverUI(0));
  input.pointerOverUI = [](int id) { return id == eng::kMousePointerId; };
  EXPECT_TRUE(input.IsPointerOverUI(eng::kMousePointerId));
  EXPECT_FALSE(input.IsPointerOverUI(0));
}

TEST(KeyNames, ParseTheirOwnNamesAndAliases) {
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    Key k;
    // ASSERT ends the test on failure, so k is read only after a successful parse.
    ASSERT_TRUE(eng::ParseKeyName(eng::KeyName(static_cast<Key>(i)), k)) << eng::KeyName(static_cast<Key>(i));
    EXPECT_EQ(static_cast<int>(k), i);
  }
  Key k;
  // Names are matched without regard to case, and an alias leads to the key it stands for. Unknown
  // and empty names are refused.
  ASSERT_TRUE(eng::ParseKeyName("BACK", k));
  EXPECT_EQ(k, Key::Escape);
  ASSERT_TRUE(eng::ParseKeyName("enter", k));
  EXPECT_EQ(k, Key::Return);
  EXPECT_FALSE(eng::ParseKeyName("f13", k));
  EXPECT_FALSE(eng::ParseKeyName("", k));
}

}  // namespace
