// What every end-to-end test of a packaged executable starts from: no work
// root, a fresh scratch folder with a working directory in it, and a way to
// run a packaged file from there.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "harness.h"
#include "package_fixture.h"

// How long a projector stays before it closes by itself: long enough for the
// launcher to title, place and show it on a slow machine.
constexpr char kShortShowMs[] = "6000";

// The launcher's messages, as a user reads them.
constexpr char kCannotRun[] = "Application can not be run.";
constexpr char kMidiCannotRun[] = "Midi file can not be run.";

// How a run ended, as the user saw it: exactly one message box, with this
// caption and text and its icon.
void ExpectOnlyBox(const harness::RunResult& result, const std::string& caption, const std::string& text);
// The normal end: exit code 0, no message box, and the work root removed.
void ExpectNormalEnd(const harness::RunResult& result);
// Exactly one failure report, and exit code 1:
// "Exception KIND in module MODULE at 0040ABCD.\nMESSAGE".
void ExpectReport(const harness::RunResult& result, const std::string& kind, const std::string& message,
                  const std::string& module = "present.exe");

class PackagedRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the file as "present.exe" in the scratch folder and runs it with
  // the working directory as its current directory, unless options say another.
  harness::RunResult RunBytes(const std::string& bytes, harness::RunOptions options = harness::RunOptions());
  harness::RunResult RunPackage(const fixture::Package& package,
                                harness::RunOptions options = harness::RunOptions());

  std::string Instance(int number) const;

  std::string scratch_;
  std::string workingDir_;
};

// Polls a condition on a thread of its own while a run goes on, until it
// first holds; Stop() says whether it ever did.
class BackgroundPoll {
 public:
  BackgroundPoll(std::function<bool()> condition, unsigned intervalMs);
  ~BackgroundPoll();
  bool Stop();

 private:
  std::function<bool()> condition_;
  unsigned intervalMs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_{false};
  std::thread thread_;
};
