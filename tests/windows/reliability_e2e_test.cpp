// The launcher on strangers' machines: many runs at once in one work root,
// malformed and hostile packages, and the platform failing under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "e2e_fixture.h"
#include "harness.h"
#include "malformed_packages.h"
#include "package_fixture.h"
#include "standin.h"

namespace {

using fixture::Package;
using harness::Join;

class Reliability : public PackagedRunTest {
 protected:
  void SetUp() override {
    PackagedRunTest::SetUp();
    standin::SetBehaviour(workingDir_, {{"close_after_ms", "500"}});
  }
  harness::RunResult RunFile(const std::string& bytes, harness::RunOptions options = harness::RunOptions()) {
    return RunBytes(bytes, options);
  }
};

// Everything in the Windows directory but the work root, to prove that a run
// changes nothing outside it.
std::vector<std::string> WindowsOutsideWorkRoot() {
  std::vector<std::string> entries = harness::ListTree(harness::WindowsDir());
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const std::string& e) { return _strnicmp(e.c_str(), "DERizi", 6) == 0; }),
                entries.end());
  return entries;
}

// Watches a run for a second launcher: it would take a second instance folder.
class SecondLauncherWatch : public BackgroundPoll {
 public:
  SecondLauncherWatch()
      : BackgroundPoll(
            [] {
              return harness::DirExists(harness::Join(harness::WorkRoot(), "2")) ||
                     harness::ProcessesNamed("present.exe").size() > 1;
            },
            20) {}
};

// ---- Many runs at once ---------------------------------------------------------

TEST_F(Reliability, EightRunsAtOnceEachKeepTheirOwnFolderToTheEnd) {
  const int kRuns = 8;
  standin::SetBehaviour(workingDir_, {{"watch_ms", "4000"}, {"close_after_ms", "4500"}});
  std::string bytes = fixture::Build(fixture::Presentation());
  std::vector<std::string> programs;
  for (int i = 0; i < kRuns; ++i) {
    programs.push_back(Join(scratch_, "present" + std::to_string(i) + ".exe"));
    harness::WriteFileBytes(programs.back(), bytes);
  }
  harness::RunOptions options;
  options.currentDirectory = workingDir_;
  options.timeoutMs = 180000;
  harness::ManyResult result = harness::RunManyAndAnswer(programs, options);
  ASSERT_TRUE(result.allStarted);
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.boxes.empty()) << result.boxes[0].text;
  for (DWORD code : result.exitCodes) EXPECT_EQ(code, 0u);

  std::vector<int> instances;
  for (int number = 1; number <= 4 * kRuns; ++number) {
    standin::Report report = standin::ReadReport(workingDir_, number);
    if (!report.present) continue;
    instances.push_back(number);
    EXPECT_EQ(report.Get("vanished"), "") << "instance " << number;
    EXPECT_GE(report.Int("snapshots"), 10) << "instance " << number;
    EXPECT_EQ(report.Get("ended"), "1") << "instance " << number;
  }
  EXPECT_EQ(instances.size(), static_cast<size_t>(kRuns));
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

// ---- Malformed and hostile packages ----------------------------------------------

using fixture::RunEnd;

Package MusicalPresentation() {
  Package package = fixture::Presentation("Malformed");
  package.header.musicMode = 1;
  package.song = fixture::Bytes(500, 23);
  return package;
}

TEST_F(Reliability, MalformedPackagesEndAsExpectedAndTouchNothingElse) {
  std::vector<std::string> windowsBefore = WindowsOutsideWorkRoot();
  fixture::Ingredients ingredients = {fixture::LauncherImage(core::Variant::kSix), fixture::StandinProjector(),
                                      fixture::RealPlayer()};
  // Every row is unpacked natively; here runs one row per way a run ends.
  for (const fixture::MalformedPackage& row : fixture::MalformedPackages()) {
    if (!row.underWine) continue;
    SCOPED_TRACE(row.name);
    harness::RemoveTree(harness::WorkRoot());
    SecondLauncherWatch watch;
    harness::RunOptions options;
    options.timeoutMs = 90000;
    harness::RunResult result = RunFile(row.file(ingredients), options);
    EXPECT_FALSE(watch.Stop()) << "a second launcher ran";
    EXPECT_FALSE(result.timedOut);
    switch (row.end) {
      case RunEnd::kCannotRun:
        EXPECT_EQ(result.exitCode, 0u);
        ExpectOnlyBox(result, "Error", kCannotRun);
        EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
        break;
      case RunEnd::kReadError:
        ExpectReport(result, "EReadError", "Stream read error.");
        EXPECT_EQ(harness::ListTree(Instance(1)), row.written);
        break;
      case RunEnd::kRuns:
        ExpectNormalEnd(result);
        EXPECT_TRUE(standin::ReadReport(workingDir_, 1).present);
        break;
      case RunEnd::kMidiMessage:
        EXPECT_EQ(result.exitCode, 0u);
        ExpectOnlyBox(result, "Error", kMidiCannotRun);
        EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
        break;
    }
    for (const char* name : {"present.exe", "projector.exe", "Midi.exe"})
      EXPECT_TRUE(harness::ProcessesNamed(name).empty()) << name << " still running";
  }
  harness::RemoveTree(harness::WorkRoot());
  EXPECT_EQ(WindowsOutsideWorkRoot(), windowsBefore);
}

TEST_F(Reliability, TitleWithoutNulIsCutAt255Characters) {
  Package package = fixture::Presentation();
  for (char& c : package.header.title) c = 'T';
  const std::string cut(255, 'T');
  standin::SetBehaviour(workingDir_, {});
  // The presentation ends once its report shows the title, however long a
  // slow machine takes to get there.
  BackgroundPoll closeWhenTitled(
      [&] {
        if (standin::ReadReport(workingDir_, 1).Get("title") != cut) return false;
        for (DWORD projector : harness::ProcessesNamed("projector.exe"))
          for (HWND window : harness::WindowsOfProcess(projector)) PostMessageA(window, WM_CLOSE, 0, 0);
        return true;
      },
      50);
  RunFile(fixture::Build(package));
  EXPECT_TRUE(closeWhenTitled.Stop());
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("title"), cut);
}

// ---- The platform failing under a run ---------------------------------------------

// Takes a name in the first instance folder the moment the folder appears.
// A large "fscommand" copy holds the run in step 3 meanwhile, so the name is
// taken before the step that needs it.
class NameTaker : public BackgroundPoll {
 public:
  explicit NameTaker(const std::string& path)
      : BackgroundPoll(
            [path] {
              std::string folder = path.substr(0, path.find_last_of('\\'));
              return harness::DirExists(folder) && CreateDirectoryA(path.c_str(), nullptr) != FALSE;
            },
            1) {}
};

void FillLargeFsCommand(const std::string& workingDir) {
  std::string folder = Join(workingDir, "fscommand");
  CreateDirectoryA(folder.c_str(), nullptr);
  for (int i = 0; i < 400; ++i) harness::WriteFileBytes(Join(folder, "f" + std::to_string(i) + ".txt"), "x");
}

TEST_F(Reliability, ImageCopyThatCannotBeWrittenEndsWithMessageAndRemoval) {
  FillLargeFsCommand(workingDir_);
  NameTaker taker(Join(Instance(1), "Temp.dat"));
  harness::RunOptions options;
  options.timeoutMs = 300000;  // removing the large copy takes a while on a slow machine
  harness::RunResult result = RunFile(fixture::Build(fixture::Presentation()), options);
  ASSERT_TRUE(taker.Stop());
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

TEST_F(Reliability, SegmentFileThatCannotBeCreatedReportsItsFullPath) {
  struct Case {
    const char* name;
    std::vector<std::string> kept;
  } cases[] = {{"projector.exe", {}}, {"Midi.mid", {"projector.exe"}}, {"Midi.exe", {"Midi.mid", "projector.exe"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::RemoveTree(harness::WorkRoot());
    FillLargeFsCommand(workingDir_);
    std::string blocked = Join(Instance(1), c.name);
    NameTaker taker(blocked);
    harness::RunOptions options;
    options.timeoutMs = 300000;
    harness::RunResult result = RunFile(fixture::Build(MusicalPresentation()), options);
    ASSERT_TRUE(taker.Stop());
    ExpectReport(result, "EFCreateError", "Cannot create file " + blocked + ".");
    for (const std::string& kept : c.kept) EXPECT_TRUE(harness::FileExists(Join(Instance(1), kept))) << kept;
    EXPECT_FALSE(harness::FileExists(Join(Instance(1), "Temp.dat")));
  }
}

// ---- The work root on a small disk of its own ------------------------------------

constexpr uint64_t kMiB = 1024 * 1024;

// A presentation whose packaged file is exactly `bytes` long: the stand-in
// projector with filler after its image, which it runs with as before.
std::string PackagedFileOf(uint64_t bytes) {
  Package package = fixture::Presentation("Small disk");
  std::string packaged = fixture::Build(package);
  package.projector += fixture::Bytes(bytes - packaged.size(), 31);
  packaged = fixture::Build(package);
  EXPECT_EQ(packaged.size(), bytes);
  return packaged;
}

class SmallDiskRun : public Reliability {
 protected:
  void SetUp() override {
    Reliability::SetUp();
    CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  }
};

// The self-copy is deleted and closed before the first segment is written,
// so room for the packaged file once is enough. What the removal leaves is
// the mount point, empty.
TEST_F(SmallDiskRun, RoomForThePackagedFileOnceRunsAndLeavesTheDiskEmpty) {
  struct Case {
    const char* name;
    uint64_t disk, packaged;
  } cases[] = {{"5 MiB on 8 MiB", 8 * kMiB, 5 * kMiB}, {"5 MiB with 64 KiB to spare", 5 * kMiB + 64 * 1024, 5 * kMiB}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::SmallDisk disk(harness::WorkRoot(), c.disk);
    if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
    DeleteFileA(standin::ReportPath(workingDir_, 1).c_str());
    harness::RunResult result = RunFile(PackagedFileOf(c.packaged));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.boxes.empty()) << result.boxes[0].text;
    EXPECT_TRUE(standin::ReadReport(workingDir_, 1).present) << "the projector did not run";
    EXPECT_TRUE(disk.Empty()) << ::testing::PrintToString(harness::ListTree(harness::WorkRoot()));
  }
}

TEST_F(SmallDiskRun, RoomForLessThanOneCopyEndsWithMessageAndLeavesTheDiskEmpty) {
  harness::SmallDisk disk(harness::WorkRoot(), 4 * kMiB);
  if (!disk.Mounted()) GTEST_SKIP() << disk.WhyNot();
  harness::RunResult result = RunFile(PackagedFileOf(5 * kMiB));
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  EXPECT_FALSE(standin::ReadReport(workingDir_, 1).present);
  EXPECT_TRUE(disk.Empty()) << ::testing::PrintToString(harness::ListTree(harness::WorkRoot()));
}

}  // namespace
