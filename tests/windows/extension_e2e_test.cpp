// The extension record on the real launcher under Wine: the bundle's files
// beside the stand-in projector while it runs, the record's supervision
// limit, and a damaged record that leaves the run exactly as without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_fixture.h"
#include "harness.h"
#include "package_extension.h"
#include "package_fixture.h"
#include "standin.h"
#include "waits.h"

namespace {

using fixture::Package;
using harness::Join;
using Behaviour = std::map<std::string, std::string>;

class Extension : public PackagedRunTest {
 protected:
  harness::RunResult Run(const Package& package, const Behaviour& behaviour, DWORD timeoutMs = 200000) {
    standin::SetBehaviour(workingDir_, behaviour);
    harness::RunOptions options;
    options.timeoutMs = timeoutMs;
    return RunPackage(package, options);
  }
};

Package WithRecord(const std::string& record) {
  Package package = fixture::Presentation("Extended");
  package.trailing = record;
  return package;
}

fixture::BundleFiles ShowFiles() {
  return {{"movie.flv", fixture::Bytes(300000, 5)},
          {"data/levels/one.xml", "<level n=\"1\"/>"},
          {"fscommand/bundled.txt", "from the package"},
          {"fscommand/both.txt", "the package's"}};
}

// True once every file of the bundle stands beside the projector with its
// bytes, and the "fscommand" copy's own file kept its bytes.
bool BundleInPlace(const std::string& instance) {
  for (const auto& file : ShowFiles()) {
    std::string name = file.first;
    std::replace(name.begin(), name.end(), '/', '\\');
    std::string expected = name == "fscommand\\both.txt" ? "the current folder's" : file.second;
    if (harness::ReadFileBytes(Join(instance, name)) != expected) return false;
  }
  return harness::ReadFileBytes(Join(instance, "fscommand\\only-here.txt")) == "copied";
}

TEST_F(Extension, BundledFilesStandBesideTheProjectorWhileItRuns) {
  std::string fscommand = Join(workingDir_, "fscommand");
  CreateDirectoryA(fscommand.c_str(), nullptr);
  harness::WriteFileBytes(Join(fscommand, "both.txt"), "the current folder's");
  harness::WriteFileBytes(Join(fscommand, "only-here.txt"), "copied");
  std::string instance = Instance(1);
  BackgroundPoll inPlace([&] { return BundleInPlace(instance); }, 200);
  harness::RunResult result = Run(WithRecord(fixture::BuildExtension(core::kRunLimitDefault, ShowFiles())),
                                  {{"close_after_ms", kShortShowMs}}, 60000);
  EXPECT_TRUE(inPlace.Stop());
  ExpectNormalEnd(result);
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  std::vector<std::string> files = report.List("files");
  for (const char* expected : {"data\\levels\\one.xml", "movie.flv", "fscommand\\bundled.txt", "projector.exe"})
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
}

TEST_F(Extension, ALimitBelowTwoMinutesEndsTheShowAtIt) {
  harness::RunResult result = Run(WithRecord(fixture::BuildExtension(5)), {{"never_close", "1"}});
  EXPECT_FALSE(result.timedOut);
  ExpectNormalEnd(result);
  EXPECT_GE(result.elapsedMs, 5000u);
  EXPECT_LT(result.elapsedMs, launcher::kSupervisionWaitMs / 2);
  EXPECT_TRUE(harness::ProcessesNamed("projector.exe").empty());
}

// A record with a limit of 2 s and a file, one byte changed: ignored whole,
// so the projector closes itself at 8 s and nothing of the bundle appears.
TEST_F(Extension, ADamagedRecordRunsAsWithout) {
  std::string record = fixture::BuildExtension(2, {{"bundled.txt", "never written"}});
  record[record.size() - 1] ^= 1;
  harness::RunResult result = Run(WithRecord(record), {{"close_after_ms", "8000"}});
  ExpectNormalEnd(result);
  EXPECT_GE(result.elapsedMs, 8000u);
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.List("files"), std::vector<std::string>{"projector.exe"});
}

// Takes two minutes and more; CTest runs it in a prefix of its own.
TEST_F(Extension, LongWithoutALimitTheShowOutlivesTwoMinutes) {
  const DWORD closeAfterMs = launcher::kSupervisionWaitMs + 15000;
  harness::RunResult result =
      Run(WithRecord(fixture::BuildExtension(core::kRunLimitNone)), {{"close_after_ms", std::to_string(closeAfterMs)}});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_GE(result.elapsedMs, closeAfterMs);
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("ended"), "1") << "the projector closed itself, nobody ended it";
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

}  // namespace
