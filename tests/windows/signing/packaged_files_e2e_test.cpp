// Packaged files made outside the test under Wine: signed with a real
// signing tool (one of them after packtool gave it version information), or
// moved onto our launcher by packtool rebase. Each must run
// exactly as the unsigned original does: the same files unpacked, the same
// window, the same end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "e2e_fixture.h"
#include "harness.h"
#include "standin.h"

namespace {

using harness::Join;

// What a run shows of itself through the stand-in projector's report;
// timings, process ids and the foreground are left out, as they vary.
const char* const kComparedKeys[] = {"exe", "command_line", "current_dir", "window", "title", "rect",
                                     "visible", "maximized", "files", "ended"};

struct RunFacts {
  harness::RunResult result;
  standin::Report report;
  bool workRootLeft;
};

class PackagedFiles : public PackagedRunTest {
 protected:
  void SetUp() override {
    PackagedRunTest::SetUp();
    const char* folder = getenv("PACKAGED_FILES");
    ASSERT_NE(folder, nullptr) << "PACKAGED_FILES names the folder of the files to run";
    folder_ = folder;
    standin::SetBehaviour(workingDir_, {{"close_after_ms", kShortShowMs}});
  }

  RunFacts Run(const std::string& name) {
    std::string bytes = harness::ReadFileBytes(Join(folder_, name));
    EXPECT_FALSE(bytes.empty()) << name;
    RunFacts facts;
    facts.result = RunBytes(bytes);
    facts.report = standin::ReadReport(workingDir_, 1);
    facts.workRootLeft = harness::DirExists(harness::WorkRoot());
    return facts;
  }

  std::string folder_;
};

TEST_F(PackagedFiles, SignedAndRebasedFilesRunAsTheUnsignedOne) {
  RunFacts original = Run("unsigned.exe");
  ASSERT_TRUE(original.report.present);
  ExpectNormalEnd(original.result);
  EXPECT_EQ(original.report.Get("title"), "Signed show");

  for (const char* name : {"signed.exe", "rebased.exe", "rebased-nine.exe", "versioned-signed.exe"}) {
    SCOPED_TRACE(name);
    RunFacts run = Run(name);
    ASSERT_TRUE(run.report.present);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, original.result.exitCode);
    EXPECT_EQ(run.result.boxes.size(), original.result.boxes.size());
    for (const char* key : kComparedKeys) EXPECT_EQ(run.report.Get(key), original.report.Get(key)) << key;
    EXPECT_FALSE(run.workRootLeft);
  }
}

}  // namespace
