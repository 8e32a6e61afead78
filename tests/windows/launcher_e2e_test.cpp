// The real launcher images under Wine: work folder, unpacking and the ends
// of a run, checked on disk and through the boxes the launcher shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "e2e_fixture.h"
#include "harness.h"
#include "instance_probes.h"
#include "package_fixture.h"
#include "standin.h"

namespace {

using fixture::Package;
using harness::Join;

class Launcher : public PackagedRunTest {
 protected:
  // The base set-up runs first, before the behaviour is written into workingDir_. A test may
  // overwrite this behaviour afterwards, as the links test does with kShortShowMs.
  void SetUp() override {
    PackagedRunTest::SetUp();
    standin::SetBehaviour(workingDir_, {{"close_after_ms", "300"}});
  }
  // The options are taken by value, so a test can fill in its own RunOptions and pass it, or leave
  // the default.
  harness::RunResult Run(const Package& package, harness::RunOptions options = harness::RunOptions()) {
    return RunPackage(package, options);
  }
};

// A projector image that is no program: the start fails and the launcher
// waits on its message, with every unpacked file still on disk.
Package UnrunnablePackage(uint8_t musicMode) {
  // The projector is 1000 fixture bytes and not a program, so starting it fails. The song is 500
  // bytes. Tests compare the unpacked files against these two fields.
  Package package;
  package.header.musicMode = musicMode;
  package.projector = fixture::Bytes(1000, 1);
  package.song = fixture::Bytes(500, 2);
  return package;
}

// ---- Work root and instance folder ----------------------------------------

TEST_F(Launcher, FirstRunCreatesWorkRootUsesInstanceOneAndRemovesIt) {
  harness::RunResult result = Run(fixture::Presentation());
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(result.timedOut);
  ExpectNormalEnd(result);
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  // The exe path is compared without case, but the command line is compared exactly with a capital
  // P. The launcher names the program "Projector.exe" on its command line, while the file on disk
  // is projector.exe.
  EXPECT_EQ(_stricmp(report.Get("exe").c_str(), Join(Instance(1), "projector.exe").c_str()), 0);
  EXPECT_EQ(report.Get("command_line"), Join(Instance(1), "Projector.exe"));
  EXPECT_EQ(_stricmp(report.Get("current_dir").c_str(), workingDir_.c_str()), 0);
}

class InstanceProbe : public Launcher, public ::testing::WithParamInterface<fixture::InstanceProbe> {};

// Each pre-existing folder gets a left.txt, so it counts as a leftover with content. The probe's
// expected number is the instance whose report must appear.
TEST_P(InstanceProbe, TakesLowestFreeNumberAndRemovesLeftovers) {
  CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  for (int number : GetParam().existingFolders) {
    CreateDirectoryA(Instance(number).c_str(), nullptr);
    harness::WriteFileBytes(Join(Instance(number), "left.txt"), "left by a failed run");
  }
  harness::RunResult result = Run(fixture::Presentation());
  ExpectNormalEnd(result);
  EXPECT_TRUE(standin::ReadReport(workingDir_, GetParam().expected).present);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstanceProbe, ::testing::ValuesIn(fixture::InstanceProbes()));

TEST_F(Launcher, FileNamedOneStopsTheProbeWithMessageAndRemovesNothing) {
  CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  // A plain file named "1" sits where instance folder 1 would go. The listing afterwards proves
  // that the file survives and nothing else was created.
  harness::WriteFileBytes(Instance(1), "a file, not a folder");
  harness::RunResult result = Run(fixture::Presentation());
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  EXPECT_TRUE(harness::FileExists(Instance(1)));
  EXPECT_EQ(harness::ListTree(harness::WorkRoot()), std::vector<std::string>{"1"});
}

TEST_F(Launcher, WorkRootThatIsAFileStopsAtTheFirstStep) {
  harness::WriteFileBytes(harness::WorkRoot(), "not a folder");
  harness::RunResult result = Run(fixture::Presentation());
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  // The work root is itself a file. Its unchanged contents show the launcher neither deleted nor
  // rewrote it.
  EXPECT_EQ(harness::ReadFileBytes(harness::WorkRoot()), "not a folder");
}

TEST_F(Launcher, RemovalKeepsTheFolderOfARunInProgress) {
  CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  CreateDirectoryA(Instance(5).c_str(), nullptr);
  harness::WriteFileBytes(Join(Instance(5), "projector.exe"), "in use by a live run");
  CreateDirectoryA(Instance(7).c_str(), nullptr);
  harness::WriteFileBytes(Join(Instance(7), "projector.exe"), "left by a failed run");
  // The live run's mark: a run holds this for as long as its process lives.
  HANDLE liveRun = CreateMutexA(nullptr, FALSE, "DERizi.instance.5");
  ASSERT_NE(liveRun, nullptr);

  harness::RunResult result = Run(fixture::Presentation());
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(standin::ReadReport(workingDir_, 1).present);
  EXPECT_EQ(harness::ListTree(harness::WorkRoot()), (std::vector<std::string>{"5", "5\\projector.exe"}));
  CloseHandle(liveRun);
}

// Read-only files and folders, as a copy from a CD has them, go like any other.
TEST_F(Launcher, RemovalTakesReadOnlyFilesAndFolders) {
  CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  std::string left = Join(Instance(7), "fscommand");
  CreateDirectoryA(Instance(7).c_str(), nullptr);
  CreateDirectoryA(left.c_str(), nullptr);
  harness::WriteFileBytes(Join(left, "from a CD.txt"), "read-only");
  // The file is written before the attributes are set. The folder is made read-only last, after
  // its contents are in place.
  SetFileAttributesA(Join(left, "from a CD.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(left.c_str(), FILE_ATTRIBUTE_READONLY);

  harness::RunResult result = Run(fixture::Presentation());
  // The test passes when ExpectNormalEnd holds, that is, when the read-only leftovers in instance
  // 7 did not stop the run.
  ExpectNormalEnd(result);
}

// ---- Links in the work root ---------------------------------------------------

// Whether the system reaches a link as itself: Windows shows a handle opened
// on a link as a reparse point; Wine opens every link through to what it
// leads to, and there a link cannot be removed without deleting that.
bool LinkReachableAsItself(const std::string& link) {
  // FILE_FLAG_OPEN_REPARSE_POINT asks for the link rather than its target, and
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. If the open fails, or the
  // attribute read fails, the function answers false, the same as for a link reached through.
  HANDLE handle = CreateFileA(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION information = {};
  bool itself = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information) &&
                (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return itself;
}

TEST_F(Launcher, RemovalTakesLinksAsLinksAndNeverWhatTheyLeadTo) {
  // Folders elsewhere, with files and subfolders, that links lead to.
  const std::string top = Join(scratch_, "kept top");
  const std::string deep = Join(scratch_, "kept deep");
  const std::map<std::string, std::string> outside = {{Join(top, "a.txt"), "a"},
                                                      {Join(top, "sub\\b.txt"), "b"},
                                                      {Join(deep, "c.txt"), "c"},
                                                      {Join(deep, "sub\\d.txt"), "d"}};
  for (const std::string& folder : {top, deep}) {
    harness::MakeDir(folder);
    harness::MakeDir(Join(folder, "sub"));
  }
  for (const auto& file : outside) ASSERT_TRUE(harness::WriteFileBytes(file.first, file.second));
  // A link at the top, named as an instance folder; deeper down, in a folder
  // left by an earlier run, a link to a folder and one to a file.
  CreateDirectoryA(harness::WorkRoot().c_str(), nullptr);
  CreateDirectoryA(Instance(7).c_str(), nullptr);
  CreateDirectoryA(Join(Instance(7), "sub").c_str(), nullptr);
  harness::WriteFileBytes(Join(Instance(7), "left.txt"), "left by a failed run");
  // Instance(1) is itself a link to a folder, so number 1 is occupied and the run reports under
  // instance 2, as the check below expects. The other two links sit inside leftover folder 7: one
  // to a folder, one to a file.
  const std::map<std::string, std::string> links = {{Instance(1), top},
                                                    {Join(Instance(7), "sub\\data"), deep},
                                                    {Join(Instance(7), "notes.txt"), Join(deep, "c.txt")}};
  for (const auto& link : links) ASSERT_TRUE(harness::MakeUnixLink(link.first, link.second)) << link.first;
  // This is decided before the run because it chooses between the two expected outcomes checked
  // afterwards.
  const bool removable = LinkReachableAsItself(Instance(1));
  // The title and the window's state are checked: 300 ms after its window
  // appears is too short for the launcher to give them on a loaded machine.
  standin::SetBehaviour(workingDir_, {{"close_after_ms", kShortShowMs}});

  harness::RunResult result = Run(fixture::Presentation("Links"));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.boxes.empty());
  standin::Report report = standin::ReadReport(workingDir_, 2);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("title"), "Links");
  EXPECT_EQ(report.Get("visible"), "1");
  // Every file reached through the links must still hold what was written. This holds whether or
  // not the links themselves could be removed.
  for (const auto& file : outside) EXPECT_EQ(harness::ReadFileBytes(file.first), file.second) << file.first;
  // When links are reachable as themselves, the whole work root goes. Otherwise left.txt goes, but
  // the links and the folders holding them stay.
  if (removable) {
    EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
  } else {
    // Only the links stay, with the folders that hold them.
    EXPECT_EQ(harness::ListTree(harness::WorkRoot()),
              (std::vector<std::string>{"1", "7", "7\\notes.txt", "7\\sub", "7\\sub\\data"}));
  }
  // The links are removed as links, so the folders outside the work root they lead to are left
  // untouched.
  for (const auto& link : links) harness::RemoveUnixLink(link.first);
}

// ---- "fscommand" ------------------------------------------------------------

TEST_F(Launcher, CopiesFsCommandWholeFromTheCurrentDirectory) {
  // The source folder is in the launcher's current directory, with one nested folder and file. A
  // decoy folder beside the packaged file in scratch_ must not be copied.
  std::string source = Join(workingDir_, "fscommand");
  CreateDirectoryA(source.c_str(), nullptr);
  CreateDirectoryA(Join(source, "sub").c_str(), nullptr);
  harness::WriteFileBytes(Join(source, "a.txt"), "a");
  harness::WriteFileBytes(Join(source, "sub\\b.txt"), "b");
  // One beside the packaged file must not be used.
  std::string besideExe = Join(scratch_, "fscommand");
  CreateDirectoryA(besideExe.c_str(), nullptr);
  harness::WriteFileBytes(Join(besideExe, "other.txt"), "other");

  harness::RunResult result = Run(fixture::Presentation());
  EXPECT_TRUE(result.boxes.empty());
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present);
  std::vector<std::string> files = report.List("files");
  for (const char* expected : {"fscommand", "fscommand\\a.txt", "fscommand\\sub", "fscommand\\sub\\b.txt"})
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
  EXPECT_EQ(std::find(files.begin(), files.end(), "fscommand\\other.txt"), files.end());
}

TEST_F(Launcher, FsCommandThatIsAFileOrMissingIsSkippedSilently) {
  // Both rounds run in one test, in this order: the second round removes the file the first wrote.
  // RemoveTree raises no error if the file is already gone.
  for (bool asFile : {true, false}) {
    SCOPED_TRACE(asFile ? "a file" : "missing");
    if (asFile) harness::WriteFileBytes(Join(workingDir_, "fscommand"), "a file");
    else harness::RemoveTree(Join(workingDir_, "fscommand"));
    harness::RunResult result = Run(fixture::Presentation());
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.boxes.empty());
    standin::Report report = standin::ReadReport(workingDir_, 1);
    ASSERT_TRUE(report.present);
    std::vector<std::string> files = report.List("files");
    EXPECT_EQ(std::find(files.begin(), files.end(), "fscommand"), files.end());
  }
}

// ---- Unpacking ----------------------------------------------------------------

class Unpacking : public Launcher, public ::testing::WithParamInterface<fixture::Variant> {};

// Snapshots the instance folder while the launcher waits on its message.
struct FolderAtMessage {
  // The files are the sorted relative paths from ListTree, and contents maps each of those paths
  // to its bytes. Take is meant to be called from onBox, the only moment the unpacked files still
  // exist.
  std::vector<std::string> files;
  std::map<std::string, std::string> contents;
  void Take(const std::string& folder) {
    files = harness::ListTree(folder);
    for (const std::string& file : files) contents[file] = harness::ReadFileBytes(Join(folder, file));
  }
};

TEST_P(Unpacking, WritesEverySegmentByteForByteAndTheLoopFlag) {
  struct ModeCase {
    uint8_t mode;
    const char* flag;
  };
  // Mode 1 writes "0" to ml.dat, while modes 2 and 255 write "1". Mode 255 checks a value well
  // beyond 2.
  for (ModeCase mode : {ModeCase{1, "0"}, ModeCase{2, "1"}, ModeCase{255, "1"}}) {
    SCOPED_TRACE(static_cast<int>(mode.mode));
    Package package = UnrunnablePackage(mode.mode);
    package.variant = GetParam();
    FolderAtMessage seen;
    harness::RunOptions options;
    options.onBox = [&](const harness::MessageBoxSeen&) { seen.Take(Instance(1)); };
    harness::RunResult result = Run(package, options);
    EXPECT_EQ(result.exitCode, 0u);
    ExpectOnlyBox(result, "Error", kCannotRun);
    // ListTree sorts the names. All four files exist only because a nonzero music mode unpacks the
    // song and the player too.
    EXPECT_EQ(seen.files, (std::vector<std::string>{"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}));
    EXPECT_EQ(seen.contents["projector.exe"], package.projector);
    EXPECT_EQ(seen.contents["Midi.mid"], package.song);
    EXPECT_EQ(seen.contents["Midi.exe"], fixture::RealPlayer());
    EXPECT_EQ(seen.contents["ml.dat"], mode.flag);
    // Once the box is confirmed, the launcher has removed everything, the work root included.
    EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
  }
}

// The header keeps song length 500 and has 20000 trailing bytes after it. Even so, mode 0 unpacks
// only the projector.
TEST_P(Unpacking, MusicModeZeroWritesOnlyTheProjector) {
  Package package = UnrunnablePackage(0);
  package.variant = GetParam();
  package.keepLengths = true;
  package.header.projectorLength = 1000;
  package.header.songLength = 500;
  package.trailing = fixture::Bytes(20000, 3);
  FolderAtMessage seen;
  harness::RunOptions options;
  options.onBox = [&](const harness::MessageBoxSeen&) { seen.Take(Instance(1)); };
  Run(package, options);
  EXPECT_EQ(seen.files, std::vector<std::string>{"projector.exe"});
  EXPECT_EQ(seen.contents["projector.exe"], package.projector);
}

// The noisy copy differs only in reserved header bytes and trailing data. Its snapshot must match
// the plain one, file for file and byte for byte.
TEST_P(Unpacking, ReservedAndTrailingBytesChangeNothing) {
  Package plain = UnrunnablePackage(1);
  plain.variant = GetParam();
  Package noisy = plain;
  noisy.header.reserved9 = noisy.header.reserved10 = noisy.header.reserved29 = 0xFF;
  for (int i = 0; i < 4; ++i) noisy.header.reserved21[i] = noisy.header.reserved25[i] = 0xA5;
  noisy.header.skipped30[0] = noisy.header.skipped30[1] = 0x5A;
  noisy.trailing = fixture::Bytes(5000, 4);
  FolderAtMessage seenPlain, seenNoisy;
  harness::RunOptions options;
  options.onBox = [&](const harness::MessageBoxSeen&) { seenPlain.Take(Instance(1)); };
  Run(plain, options);
  // Reassigning onBox replaces the first callback, so each run fills its own snapshot.
  options.onBox = [&](const harness::MessageBoxSeen&) { seenNoisy.Take(Instance(1)); };
  Run(noisy, options);
  EXPECT_FALSE(seenPlain.files.empty());
  EXPECT_EQ(seenPlain.files, seenNoisy.files);
  EXPECT_EQ(seenPlain.contents, seenNoisy.contents);
}

TEST_P(Unpacking, PackageCutInsideThePlayerImageReportsReadErrorAndKeepsTheFolder) {
  Package package = UnrunnablePackage(1);
  package.variant = GetParam();
  package.player = fixture::RealPlayer().substr(0, 100);
  harness::RunResult result = Run(package);
  ExpectReport(result, "EReadError", "Stream read error.");
  EXPECT_EQ(harness::ListTree(Instance(1)), (std::vector<std::string>{"Midi.mid", "projector.exe"}));
  EXPECT_EQ(harness::ReadFileBytes(Join(Instance(1), "Midi.mid")), package.song);
}

TEST_P(Unpacking, HugeProjectorLengthReportsBeforeAnyFile) {
  Package package = fixture::Presentation();
  package.variant = GetParam();
  package.keepLengths = true;
  package.header.projectorLength = 0xFFFFFFFFu;
  harness::RunResult result = Run(package);
  ExpectReport(result, "EReadError", "Stream read error.");
  EXPECT_TRUE(harness::DirExists(Instance(1)));
  EXPECT_TRUE(harness::ListTree(Instance(1)).empty());
}

// Each variant's tests are named Six or Nine instead of by index.
INSTANTIATE_TEST_SUITE_P(BothVariants, Unpacking, ::testing::ValuesIn(core::kVariants),
                         [](const ::testing::TestParamInfo<fixture::Variant>& info) {
                           return std::string(info.param == core::Variant::kSix ? "Six" : "Nine");
                         });

// A zero length would unpack the launcher itself as the projector or song;
// such packages are refused before anything is started.
TEST_F(Launcher, ZeroLengthsAreRefusedBeforeAnythingStarts) {
  struct RefusalCase {
    const char* name;
    Package package;
  };
  Package zeroProjector = fixture::Presentation();
  zeroProjector.keepLengths = true;
  zeroProjector.header.projectorLength = 0;
  // This package keeps music mode 1 with an empty song, which gives the song length 0 named in its
  // trace.
  Package zeroSong = fixture::Presentation();
  zeroSong.header.musicMode = 1;
  zeroSong.song = "";
  std::vector<RefusalCase> cases = {{"projector length 0", zeroProjector},
                                    {"song length 0 in music mode 1", zeroSong}};
  for (const RefusalCase& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    // Counting processes named projector.exe before and after the run shows that the refused
    // package started nothing.
    size_t launchersBefore = harness::ProcessesNamed("projector.exe").size();
    harness::RunResult result = Run(refusal.package);
    EXPECT_EQ(result.exitCode, 0u);
    ExpectOnlyBox(result, "Error", kCannotRun);
    EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
    EXPECT_EQ(harness::ProcessesNamed("projector.exe").size(), launchersBefore);
  }
  // A launcher with nothing appended reads a header of zeros.
  std::string bare = Join(scratch_, "bare.exe");
  harness::WriteFileBytes(bare, fixture::LauncherImage(core::Variant::kSix));
  harness::RunOptions options;
  options.currentDirectory = workingDir_;
  harness::RunResult result = harness::RunAndAnswer(bare, options);
  EXPECT_EQ(result.exitCode, 0u);
  ExpectOnlyBox(result, "Error", kCannotRun);
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

}  // namespace
