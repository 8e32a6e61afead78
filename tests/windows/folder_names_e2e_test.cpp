// A packaged presentation wherever a user keeps it: in a folder whose name
// the ANSI code page cannot hold, or deeper than 259 characters; and the
// "fscommand" folder of such a current directory. The real launcher images
// under Wine. Names are written in UTF-8, as the harness takes paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "e2e_fixture.h"
#include "harness.h"
#include "package_fixture.h"
#include "standin.h"

namespace {

using fixture::Package;
using harness::Join;

// The form the ANSI code page gives a name, '?' for what it cannot hold.
std::string AnsiForm(const std::string& name, bool* lost = nullptr) {
  std::wstring wide = harness::Wide(name);
  char ansi[1024] = {};
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, nullptr, &usedDefault);
  if (lost != nullptr) *lost = usedDefault != FALSE;
  return ansi;
}

bool OutsideAnsiCodePage(const std::string& name) {
  bool lost = false;
  AnsiForm(name, &lost);
  return lost;
}

const char kCjkName[] = "演示";
const char kEmojiName[] = "🎞 slides";

enum Place { kCjkFolder, kEmojiFolder, kLongPath };

std::string PlaceName(Place place) {
  switch (place) {
    case kCjkFolder: return "CjkFolder";
    case kEmojiFolder: return "EmojiFolder";
    case kLongPath: return "LongPath";
  }
  return "";
}

// Folders nested until a file of `fileName` in the innermost one has a full
// path longer than the classic 259 characters.
std::string DeepFolder(const std::string& base, const std::string& fileName) {
  std::string folder = base;
  while (Join(folder, fileName).size() <= 300) {
    folder = Join(folder, "a folder nested deep inside the shows of one user, as synced");
    harness::MakeDir(folder);
  }
  return folder;
}

std::string MakePlace(const std::string& base, Place place, const std::string& fileName) {
  switch (place) {
    case kCjkFolder:
    case kEmojiFolder: {
      std::string name = place == kCjkFolder ? kCjkName : kEmojiName;
      EXPECT_TRUE(OutsideAnsiCodePage(name)) << "the code page holds the name: the case shows nothing";
      std::string folder = Join(base, name);
      harness::MakeDir(folder);
      return folder;
    }
    case kLongPath: return DeepFolder(base, fileName);
  }
  return base;
}

class FolderNames : public PackagedRunTest {
 protected:
  harness::RunResult RunFrom(const std::string& folder, const std::string& fileName, const Package& package,
                             harness::RunOptions options = harness::RunOptions()) {
    std::string exe = fixture::WritePackage(folder, fileName, package);
    EXPECT_TRUE(harness::FileExists(exe)) << exe;
    if (options.currentDirectory.empty()) options.currentDirectory = workingDir_;
    harness::RunResult result = harness::RunAndAnswer(exe, options);
    EXPECT_TRUE(result.started) << exe;
    return result;
  }
};

// ---- The packaged file in such a folder ---------------------------------------

class PackagedFileIn : public FolderNames,
                       public ::testing::WithParamInterface<std::tuple<fixture::Variant, Place>> {};

TEST_P(PackagedFileIn, RunsShowsTheWindowAndRemovesTheWorkRoot) {
  Package package = fixture::Presentation("Any folder");
  package.variant = std::get<0>(GetParam());
  package.header.musicMode = 1;
  package.song = fixture::Bytes(64, 11);
  Place place = std::get<1>(GetParam());
  std::string folder = MakePlace(scratch_, place, "present.exe");
  // Started the way Explorer starts it, in its own folder, where that folder
  // can be a current directory at all.
  harness::RunOptions options;
  options.currentDirectory = place == kLongPath ? workingDir_ : folder;
  standin::SetBehaviour(options.currentDirectory, {{"close_after_ms", kShortShowMs}});

  harness::RunResult result = RunFrom(folder, "present.exe", package, options);
  EXPECT_FALSE(result.timedOut);
  ExpectNormalEnd(result);
  standin::Report report = standin::ReadReport(options.currentDirectory, 1);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("current_dir"), options.currentDirectory);
  EXPECT_EQ(report.List("files"), (std::vector<std::string>{"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}));
  EXPECT_EQ(report.Get("title"), "Any folder");
  EXPECT_EQ(report.Get("visible"), "1");
}

INSTANTIATE_TEST_SUITE_P(BothVariants, PackagedFileIn,
                         ::testing::Combine(::testing::Values(core::Variant::kSix, core::Variant::kNine),
                                            ::testing::Values(kCjkFolder, kEmojiFolder, kLongPath)),
                         [](const ::testing::TestParamInfo<std::tuple<fixture::Variant, Place>>& info) {
                           return std::string(std::get<0>(info.param) == core::Variant::kSix ? "Six" : "Nine") +
                                  PlaceName(std::get<1>(info.param));
                         });

// The report names the launcher's own file as the code page can hold it.
TEST_F(FolderNames, FailureReportNamesTheFileFromSuchAFolder) {
  struct Case {
    Place place;
    std::string fileName;
  } cases[] = {{kCjkFolder, std::string(kCjkName) + ".exe"}, {kLongPath, "present.exe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(PlaceName(c.place));
    harness::RemoveTree(harness::WorkRoot());
    Package package = fixture::Presentation();
    package.keepLengths = true;
    package.header.projectorLength = 0xFFFFFFFFu;
    std::string folder = MakePlace(scratch_, c.place, c.fileName);

    harness::RunResult result = RunFrom(folder, c.fileName, package);
    ExpectReport(result, "EReadError", "Stream read error.", AnsiForm(c.fileName));
  }
}

// ---- "fscommand" of such a current directory -------------------------------------

TEST_F(FolderNames, FsCommandIsCopiedWholeFromACurrentDirectoryOutsideTheCodePage) {
  const std::map<std::string, std::string> files = {
      {"fscommand\\a.txt", "a"}, {"fscommand\\sub\\b.txt", "b"}, {std::string("fscommand\\sub\\") + kCjkName + ".txt", "c"}};
  for (Place place : {kCjkFolder, kEmojiFolder}) {
    SCOPED_TRACE(PlaceName(place));
    harness::RemoveTree(harness::WorkRoot());
    std::string currentDir = MakePlace(workingDir_, place, "");
    harness::MakeDir(Join(currentDir, "fscommand"));
    harness::MakeDir(Join(currentDir, "fscommand\\sub"));
    for (const auto& file : files) ASSERT_TRUE(harness::WriteFileBytes(Join(currentDir, file.first), file.second));
    // A projector image that is no program: the launcher waits on its message
    // with the copy still in the instance folder.
    Package package;
    package.projector = fixture::Bytes(1000, 12);
    std::map<std::string, std::string> copied;
    harness::RunOptions options;
    options.currentDirectory = currentDir;
    options.onBox = [&](const harness::MessageBoxSeen&) {
      for (const std::string& entry : harness::ListTree(Join(Instance(1), "fscommand")))
        copied["fscommand\\" + entry] = harness::ReadFileBytes(Join(Instance(1), "fscommand\\" + entry));
    };

    harness::RunResult result = RunFrom(scratch_, "present.exe", package, options);
    EXPECT_EQ(result.exitCode, 0u);
    ExpectOnlyBox(result, "Error", kCannotRun);
    std::map<std::string, std::string> expected = files;
    expected["fscommand\\sub"] = "";  // a folder reads as nothing
    EXPECT_EQ(copied, expected);
    EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
  }
}

}  // namespace
