/*
 * Runs timed text scripts through ScriptedInput, from parsing to the touches and keys an Input
 * shows for them. Parse and LoadFile turn lines into events and gather errors, which are compared
 * with the expected ones directly. The delivery tests step through frames by calling BeginFrame
 * and then Feed with the current time, and read the result back from Input.
 */
#include "engine/headless/scripted_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "engine/log.h"

using eng::Input;
using eng::Key;
using eng::ScriptedInput;
using eng::ScriptEvent;
using eng::TouchPhase;
using eng::Vec2;

namespace {

TEST(ScriptedInput, ParsesEveryKindOfLine) {
  ScriptedInput script;
  ASSERT_TRUE(script.Parse("# a drag, a click, typing and the back key\n"
                           "0.50 down 0 270 480     # time, finger, x, y\n"
                           "0.80 move 0 300 560\n"
                           "\n"
                           "1.00 up 0\n"
                           "1.10 down mouse 10.5 20\n"
                           "1.20 up mouse 11 21\n"
                           "1.30 text \"a # b \\\"q\\\"\"   # quoted text keeps its hash\n"
                           "1.40 text hello world\n"
                           "1.50 key Escape\n"
                           "1.60 scroll 0 -3\n"
                           "1.70 focus lost\n"
                           "1.80 focus gained\n"))
      << (script.errors().empty() ? "" : script.errors().front());
  // The comment line and the blank line yield no events, which leaves 11 from the 13 lines.
  const auto& e = script.events();
  ASSERT_EQ(e.size(), 11u);
  EXPECT_EQ(e[0].kind, ScriptEvent::Kind::Down);
  EXPECT_EQ(e[0].time, 0.5);
  EXPECT_EQ(e[0].position, (Vec2{270, 480}));
  EXPECT_EQ(e[0].line, 2);
  EXPECT_EQ(e[2].kind, ScriptEvent::Kind::Up);
  // A finger may lift without coordinates; the delivery tests below show that the touch then ends
  // at its last known place.
  EXPECT_FALSE(e[2].hasPosition);
  EXPECT_TRUE(e[3].mouse);
  EXPECT_EQ(e[3].position, (Vec2{10.5f, 20}));
  EXPECT_EQ(e[5].text, "a # b \"q\"");
  EXPECT_EQ(e[6].text, "hello world");
  EXPECT_EQ(e[7].key, Key::Escape);
  // Scroll amounts share the position field, so here it holds distances rather than a point.
  EXPECT_EQ(e[8].position, (Vec2{0, -3}));
  EXPECT_EQ(e[9].kind, ScriptEvent::Kind::Focus);
  EXPECT_FALSE(e[9].focused);
  EXPECT_TRUE(e[10].focused);
  EXPECT_DOUBLE_EQ(script.duration(), 1.8);
}

TEST(ScriptedInput, BadLinesAreReportedWithTheirLineNumbers) {
  struct Case {
    const char* script;
    const char* expected;  // part of the first error
  };
  // Some cases depend on earlier lines: the parser tracks which fingers are down and the last time
  // seen, so 0.4 after 0.5 is refused. The last case, 1e400, is too large for a double and must
  // fail as a time instead of becoming infinity.
  const Case cases[] = {
      {"abc down 0 1 1", "line 1: \"abc\" is not a time"},
      {"-1 down 0 1 1", "line 1: \"-1\" is not a time"},
      {"\n\n0.5 jump 0 1 1", "line 3: unknown event \"jump\""},
      {"0.5 down 0 1", "line 1: down needs a position"},
      {"0.5 down 0 x 1", "line 1: down needs a position"},
      {"0.5 down 99 1 1", "line 1: \"99\" is not a finger id"},
      {"0.5 down -2 1 1", "line 1: \"-2\" is not a finger id"},
      {"0.5 move 0 1 1", "line 1: finger 0 is not down"},
      {"0.5 down 0 1 1\n0.6 down 0 2 2", "line 2: finger 0 is already down"},
      {"0.5 down 0 1 1\n0.4 up 0", "line 2: time 0.4 is before"},
      {"0.5 key hyper", "line 1: \"hyper\" is not a key name"},
      {"0.5 text", "line 1: text needs something to type"},
      {"0.5 text \"open", "line 1: missing closing quote"},
      {"0.5 down 0 1 1 9", "line 1: unexpected \"9\""},
      {"0.5 scroll 1", "line 1: scroll needs two amounts"},
      {"0.5 focus away", "line 1: focus needs \"lost\" or \"gained\""},
      {"0.5 focus lost now", "line 1: focus needs"},
      {"0.5", "line 1: an event is missing"},
      {"1e400 down 0 1 1", "is not a time"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, in place before Parse runs, so that a message logged by an
    // earlier case cannot satisfy the check below.
    eng::LogCapture log;
    ScriptedInput script;
    EXPECT_FALSE(script.Parse(c.script)) << c.script;
    // Must stop here when there are no errors, because front() on an empty vector is undefined.
    ASSERT_FALSE(script.errors().empty()) << c.script;
    EXPECT_NE(script.errors().front().find(c.expected), std::string::npos)
        << c.script << " gave: " << script.errors().front();
    EXPECT_TRUE(log.Contains(script.errors().front(), eng::LogLevel::Error));
  }
}

TEST(ScriptedInput, GoodLinesAroundABadOneAreKept) {
  eng::LogCapture log;
  ScriptedInput script;
  EXPECT_FALSE(script.Parse("0.1 down 0 1 1\n0.2 wiggle\n0.3 up 0\n"));
  EXPECT_EQ(script.errors().size(), 1u);
  EXPECT_EQ(script.events().size(), 2u);
}

TEST(ScriptedInput, DeliversEventsWhenTheyAreDue) {
  ScriptedInput script;
  ASSERT_TRUE(script.Parse("0.50 down 0 270 480\n0.80 move 0 300 560\n0.80 key back\n1.00 up 0\n"));
  Input input;
  // BeginFrame comes first, so the phases checked after each call are those of the new frame.
  auto frame = [&](double now) {
    input.BeginFrame();
    script.Feed(input, now);
  };
  frame(0.40);
  EXPECT_EQ(input.touchCount(), 0);
  // An event is due as soon as the time equals its own, not only once it has passed.
  frame(0.50);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  frame(0.79);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  // Both events at 0.80 arrive in this one frame; the key named "back" shows up as Escape.
  frame(0.85);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{300, 560}));
  EXPECT_TRUE(input.GetKeyDown(Key::Escape));
  EXPECT_FALSE(script.finished());
  frame(2.0);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{300, 560}));
  EXPECT_TRUE(script.finished());
  // The ended touch stays visible for the frame in which it ended and is gone in the next.
  frame(3.0);
  EXPECT_EQ(input.touchCount(), 0);
}

TEST(ScriptedInput, DownAndUpDueInOneFrameStillShowBothPhases) {
  ScriptedInput script;
  ASSERT_TRUE(script.Parse("0.10 down 0 5 5\n0.11 up 0\n"));
  Input input;
  input.BeginFrame();
  // Both events are due by 0.2, but the up waits for the next frame; otherwise a quick tap would
  // never show its Began phase.
  script.Feed(input, 0.2);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  input.BeginFrame();
  script.Feed(input, 0.3);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, (Vec2{5, 5}));
}

TEST(ScriptedInput, LoadsFilesAndReportsMissingOnes) {
  eng::LogCapture log;
  ScriptedInput script;
  EXPECT_FALSE(script.LoadFile("/nonexistent/dir/script.txt"));
  ASSERT_EQ(script.errors().size(), 1u);
  EXPECT_NE(script.errors().front().find("/nonexistent/dir/script.txt"), std::string::npos);

  std::string path = ::testing::TempDir() + "render_script_test.txt";
  {
    // The inner scope closes the stream, so the text is on disk before LoadFile reads it.
    std::ofstream out(path);
    out << "0.1 down 1 2 3\n0.2 up 1 4 5\nbad line\n";
  }
  EXPECT_FALSE(script.LoadFile(path));
  EXPECT_EQ(script.events().size(), 2u);
  // The same script object already held the missing-file error, so a count of one also shows that
  // loading starts with a clean list.
  ASSERT_EQ(script.errors().size(), 1u);
  EXPECT_NE(script.errors().front().find("line 3"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
