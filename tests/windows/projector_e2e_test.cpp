// The presentation window and the supervision of both children, on the real
// launcher with the stand-in projector under Wine (Xvfb 1024x768 desktop).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "e2e_fixture.h"
#include "harness.h"
#include "package_fixture.h"
#include "standin.h"
#include "waits.h"

namespace {

using fixture::Package;
using harness::Join;
using Behaviour = std::map<std::string, std::string>;

class Presentation : public PackagedRunTest {
 protected:
  harness::RunResult Run(const Package& package, const Behaviour& behaviour,
                         harness::RunOptions options = harness::RunOptions()) {
    standin::SetBehaviour(workingDir_, behaviour);
    // The 200 s timeout leaves room for the tests that sit through the launcher's whole
    // supervision wait plus an answered box; every other field of the caller's options is kept.
    options.timeoutMs = 200000;
    return RunPackage(package, options);
  }

  standin::Report Report() const { return standin::ReadReport(workingDir_, 1); }
};

Package Placed(uint8_t placement, uint8_t maximize, const std::string& title = "Placed") {
  Package package = fixture::Presentation(title);
  package.header.placementMode = placement;
  package.header.maximizeFlag = maximize;
  return package;
}

// Watches, while a run goes on, whether the player's hidden window appears.
class PlayerWatch : public BackgroundPoll {
 public:
  // The player is seen by its hidden window's class and title; the tests read Stop() as whether
  // that window ever appeared during the run.
  PlayerWatch() : BackgroundPoll([] { return FindWindowA("WinMin : Main", "Win Min") != nullptr; }, 100) {}
};

// ---- Placement and show ----------------------------------------------------------

TEST_F(Presentation, CentringMovesTheWindowAndKeepsItsSize) {
  struct Case {
    int width, height, left, top;
  } cases[] = {{640, 480, 192, 144}, {1027, 769, -2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    harness::RunResult result = Run(Placed(0, 0), {{"close_after_ms", kShortShowMs}, {"x", "10"}, {"y", "10"},
                                                   {"width", std::to_string(c.width)},
                                                   {"height", std::to_string(c.height)}});
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.boxes.empty());
    standin::Report report = Report();
    ASSERT_TRUE(report.present);
    // Right and bottom are the corner plus the requested size, so centring moved the window
    // without resizing it.
    EXPECT_EQ(report.Rect(), (std::vector<int>{c.left, c.top, c.left + c.width, c.top + c.height}));
    EXPECT_EQ(report.Get("title"), "Placed");
    EXPECT_EQ(report.Get("visible"), "1");
    EXPECT_EQ(report.Get("foreground"), "1");
  }
}

TEST_F(Presentation, ExplicitPositionIsTakenAsStoredNegativeValuesToo) {
  Package package = Placed(2, 0);
  package.header.x = -50;
  package.header.y = 20;
  Run(package, {{"close_after_ms", kShortShowMs}, {"x", "10"}, {"y", "10"}});
  standin::Report report = Report();
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Rect(), (std::vector<int>{-50, 20, 590, 500}));
  EXPECT_EQ(report.Get("maximized"), "0");
}

TEST_F(Presentation, OtherPlacementModesLeaveTheWindowButTitleShowAndRaiseIt) {
  for (uint8_t placement : {1, 3, 255}) {
    SCOPED_TRACE(static_cast<int>(placement));
    Run(Placed(placement, 0, "Left alone"), {{"close_after_ms", kShortShowMs}, {"x", "37"}, {"y", "41"}});
    standin::Report report = Report();
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.Rect(), (std::vector<int>{37, 41, 37 + 640, 41 + 480}));
    EXPECT_EQ(report.Get("title"), "Left alone");
    EXPECT_EQ(report.Get("visible"), "1");
    EXPECT_EQ(report.Get("foreground"), "1");
  }
}

TEST_F(Presentation, MaximiseFlagShowsTheWindowMaximised) {
  struct Case {
    uint8_t placement, maximize;
    const char* maximized;
  } cases[] = {{2, 2, "1"}, {0, 1, "1"}, {1, 7, "1"}, {2, 0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.placement) + "/" + std::to_string(c.maximize));
    Run(Placed(c.placement, c.maximize), {{"close_after_ms", kShortShowMs}});
    standin::Report report = Report();
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.Get("maximized"), c.maximized);
    EXPECT_EQ(report.Get("visible"), "1");
  }
}

TEST_F(Presentation, EmptyTitleStillReplacesTheProjectorsOwn) {
  Run(Placed(0, 0, ""), {{"close_after_ms", kShortShowMs}});
  standin::Report report = Report();
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("window"), "1");
  EXPECT_EQ(report.Get("title"), "");
}

TEST_F(Presentation, WindowOutsideTheIdleWaitIsLeftAloneButThePlayerStillStarts) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    DWORD minimumMs;
  } cases[] = {
      // Long enough after the player's start for it to make its window.
      {"created after the idle wait", {{"window_delay_ms", "11500"}, {"close_after_ms", "9000"}}, 12000},
      {"created on another thread", {{"window_thread", "1"}, {"close_after_ms", "15000"}}, 12000},
  };
  // The first case makes its window 11.5 s after start, past the idle wait; the second makes it on
  // another thread, which a search of the main thread's windows misses. Either way the launcher
  // must skip the window and still start the player.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package package = Placed(0, 1, "Never applied");
    package.header.musicMode = 2;
    package.song = fixture::Bytes(64, 5);
    PlayerWatch player;
    harness::RunResult result = Run(package, c.behaviour);
    EXPECT_TRUE(player.Stop());
    ExpectNormalEnd(result);
    EXPECT_GE(result.elapsedMs, c.minimumMs);
    standin::Report report = Report();
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.Get("title"), "Stand-in projector");
    EXPECT_EQ(report.Get("maximized"), "0");
    EXPECT_TRUE(harness::ProcessesNamed("Midi.exe").empty());
  }
}

// ---- Start failures -----------------------------------------------------------------

TEST_F(Presentation, ProjectorThatCannotStartEndsTheRunWithoutPlayer) {
  // 3000 filler bytes are no program, so the projector cannot start; the watch then proves the
  // player never started either.
  Package package = Placed(0, 0);
  package.projector = fixture::Bytes(3000, 6);  // no program
  package.header.musicMode = 1;
  package.song = fixture::Bytes(64, 7);
  PlayerWatch player;
  harness::RunResult result = Run(package, {});
  EXPECT_FALSE(player.Stop());
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

TEST_F(Presentation, PlayerThatCannotStartIsReportedOverTheRunningPresentation) {
  Package package = Placed(0, 0, "Still running");
  package.header.musicMode = 1;
  package.song = fixture::Bytes(64, 8);
  package.player = fixture::Bytes(core::kPlayerImageSize, 9);  // no program
  standin::Report duringBox;
  harness::RunOptions options;
  options.answerAfterMs = 1500;
  // Runs while the error box is up; the box is answered after 1500 ms.
  options.onBox = [&](const harness::MessageBoxSeen&) {
    // A report the projector writes while the box is up, not one from before.
    int uptimeAtBox = Report().Int("uptime_ms");
    // Polls every 20 ms for up to 10 s; if no newer report comes, duringBox keeps the last one
    // read.
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(20)) {
      duringBox = Report();
      if (duringBox.present && duringBox.Int("uptime_ms") > uptimeAtBox) break;
    }
    // Seen running: the presentation may end now, however late the box came.
    for (DWORD projector : harness::ProcessesNamed("projector.exe"))
      for (HWND window : harness::WindowsOfProcess(projector)) PostMessageA(window, WM_CLOSE, 0, 0);
  };
  harness::RunResult result = Run(package, {}, options);
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kMidiCannotRun);
  // A visible, titled, unended presentation during the box shows the player's failure was reported
  // without stopping it.
  ASSERT_TRUE(duringBox.present);
  EXPECT_EQ(duringBox.Get("visible"), "1");
  EXPECT_EQ(duringBox.Get("title"), "Still running");
  EXPECT_EQ(duringBox.Get("ended"), "0");
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

// ---- Supervision ----------------------------------------------------------------------

TEST_F(Presentation, ClosingThePresentationEndsThePlayerAtOnce) {
  Package package = Placed(0, 0);
  package.header.musicMode = 2;
  package.song = fixture::Bytes(64, 10);
  PlayerWatch player;
  // The projector closes itself after 30 s; ending under 60 s shows the player was stopped as the
  // projector ended, not after a supervision wait.
  harness::RunResult result = Run(package, {{"close_after_ms", "30000"}});
  EXPECT_TRUE(player.Stop());
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_GE(result.elapsedMs, 30000u);
  EXPECT_LT(result.elapsedMs, 60000u);
  EXPECT_TRUE(harness::ProcessesNamed("Midi.exe").empty());
  EXPECT_TRUE(harness::ProcessesNamed("projector.exe").empty());
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

// These two take the full two minutes; CTest runs them in prefixes of their own.
TEST_F(Presentation, LongProjectorStillRunningAfterTwoMinutesIsEndedWithThePlayer) {
  Package package = Placed(0, 0);
  package.header.musicMode = 2;
  package.song = fixture::Bytes(64, 11);
  PlayerWatch player;
  // Only the launcher's supervision wait can end a projector that ignores closing, so the run must
  // last at least that wait yet finish inside the 200 s timeout.
  harness::RunResult result = Run(package, {{"never_close", "1"}});
  EXPECT_TRUE(player.Stop());
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_GE(result.elapsedMs, launcher::kSupervisionWaitMs);
  EXPECT_TRUE(harness::ProcessesNamed("Midi.exe").empty());
  EXPECT_TRUE(harness::ProcessesNamed("projector.exe").empty());
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

TEST_F(Presentation, LongTwoMinutesCountFromTheAnsweredPlayerMessage) {
  Package package = Placed(0, 0);
  package.header.musicMode = 1;
  package.song = fixture::Bytes(64, 12);
  package.player = fixture::Bytes(core::kPlayerImageSize, 13);
  harness::RunOptions options;
  options.answerAfterMs = 8000;
  harness::RunResult result = Run(package, {{"never_close", "1"}}, options);
  EXPECT_FALSE(result.timedOut);
  ExpectOnlyBox(result, "Error", kMidiCannotRun);
  // At least the wait plus the 8 s the box stayed up: the supervision wait only starts once the
  // player's message is answered.
  EXPECT_GE(result.elapsedMs, launcher::kSupervisionWaitMs + options.answerAfterMs);
  EXPECT_TRUE(harness::ProcessesNamed("projector.exe").empty());
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

}  // namespace
