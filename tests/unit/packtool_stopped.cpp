// packtool stopped by a signal while it writes a large output: the program
// itself, run as a child, frozen at a chosen point of its writing, sent the
// signal and let go. Whatever the point, the folders are as they were before
// it ran and its status says the signal ended it. And the library in a child
// of the test, stopped just before or while its outputs move into place.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "file_io.h"
#include "output_set.h"
#include "packtool_test_support.h"
#include "stop_cleanup.h"
#include "stop_points.h"

extern char** environ;

namespace {

using namespace packtool_test;
using stop_points::BytesWrittenAt;
using stop_points::kProjectorSize;
using stop_points::Point;
using stop_points::PointName;

#ifndef PACKTOOL_BINARY
#error "the tests need the path of the packtool program"
#endif

// What build writes of it, with the built-in six-icon launcher.
constexpr uint64_t kPackageSize = core::kSixIconPackageOffset + core::kPackageHeaderSize + kProjectorSize;
// A guard only: each wait ends on its event long before.
constexpr auto kWaitCeiling = std::chrono::seconds(120);

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

uint64_t SizeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Every name under a folder with its size, and the contents of the small
// files: what a stopped command must leave as it found it.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListFolder(folder)) {
    std::string path = folder + "/" + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) continue;
    std::string& seen = files[name];
    if (S_ISDIR(status.st_mode)) {
      seen = "folder";
    } else if (status.st_size < (1 << 20)) {
      Bytes bytes = ReadFile(path);
      seen = std::string(bytes.begin(), bytes.end());
    } else {
      seen = std::to_string(status.st_size) + " bytes";
    }
  }
  return files;
}

// The largest file under `folder` that the snapshot did not have.
std::string LargestNewFile(const std::string& folder, const std::map<std::string, std::string>& before) {
  std::string largest;
  for (const std::string& name : ListFolder(folder)) {
    std::string path = folder + "/" + name;
    if (before.count(name) != 0) continue;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (largest.empty() || SizeOf(path) > SizeOf(largest)) largest = path;
  }
  return largest;
}

pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = PACKTOOL_BINARY;
  argv.push_back(&program[0]);
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

// Polls the folder until a new file has grown to `bytes`, then freezes the
// child there. The temporary file found, or empty when the child ended or
// the ceiling passed first.
std::string FreezeWhenWritten(pid_t child, const std::string& folder, const std::map<std::string, std::string>& before,
                              uint64_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + kWaitCeiling;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string temporary = LargestNewFile(folder, before);
    if (!temporary.empty() && SizeOf(temporary) >= bytes) {
      kill(child, SIGSTOP);
      int status = 0;
      if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) return "";
      return temporary;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) return "";
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return "";
}

// The child frozen at `point`, sent `signal`, let go: its status.
int StopAt(const std::vector<std::string>& args, const std::string& folder, Point point, int signal,
           uint64_t outputSize) {
  std::map<std::string, std::string> before = Snapshot(folder);
  pid_t child = Start(args);
  if (child < 0) {
    ADD_FAILURE() << "cannot start packtool";
    return -1;
  }
  std::string temporary = FreezeWhenWritten(child, folder, before, BytesWrittenAt(point));
  if (temporary.empty()) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ADD_FAILURE() << "packtool ended, or wrote too slowly, before it could be stopped " << PointName(point);
    return -1;
  }
  // Frozen while its output is still being written, not once it is whole.
  EXPECT_LT(SizeOf(temporary), outputSize);
  kill(child, signal);
  kill(child, SIGCONT);
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

struct StopCase {
  int signal;
  Point point;
  bool outputExists;  // a file of the output's name was there before
};

// Each signal at each point, with and without a file to replace.
std::vector<StopCase> EverySignalAtEveryPoint() {
  std::vector<StopCase> cases;
  for (int signal : kSignals) {
    for (Point point : {Point::kEarly, Point::kMidway, Point::kNearTheEnd}) {
      cases.push_back({signal, point, cases.size() % 2 == 1});
    }
  }
  return cases;
}

// Each signal once, the points and the replacing taken in turn.
std::vector<StopCase> EachSignalOnce() {
  return {{SIGINT, Point::kEarly, true}, {SIGTERM, Point::kMidway, false}, {SIGHUP, Point::kNearTheEnd, true}};
}

std::string Describe(const StopCase& c) {
  return std::string(strsignal(c.signal)) + " " + PointName(c.point) +
         (c.outputExists ? ", replacing a file" : ", a new file");
}

class PacktoolStopped : public testing::Test {
 protected:
  // A large projector, shared by the cases, and a package of it for those
  // that read one: writing them anew for each would take most of the time.
  static void SetUpTestSuite() {
    inputs_ = new ScratchFolder;
    projector_ = *inputs_ / "projector.exe";
    WriteFile(projector_, ReadFile(std::string(WINDOWS_BIN_DIR) + "/projector.exe"));
    ASSERT_EQ(truncate(projector_.c_str(), static_cast<off_t>(kProjectorSize)), 0);
  }
  static void TearDownTestSuite() { delete inputs_; }

  static void MakePackage() {
    package_ = *inputs_ / "show.exe";
    pid_t child = Start({"build", "--projector", projector_, "-o", package_});
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(SizeOf(package_), kPackageSize);
  }

  // Runs each case in a folder of its own: `command` gives the arguments
  // that write into it, and `prepare` puts there what the author had.
  template <typename Command, typename Prepare>
  void ExpectNothingLeft(const std::vector<StopCase>& cases, Command command, Prepare prepare, uint64_t outputSize) {
    for (const StopCase& c : cases) {
      SCOPED_TRACE(Describe(c));
      ScratchFolder work;
      if (c.outputExists) prepare(work);
      std::map<std::string, std::string> before = Snapshot(work.path());
      int status = StopAt(command(work), work.path(), c.point, c.signal, outputSize);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
      EXPECT_EQ(Snapshot(work.path()), before);
    }
  }

  static ScratchFolder* inputs_;
  static std::string projector_;
  static std::string package_;
};

ScratchFolder* PacktoolStopped::inputs_ = nullptr;
std::string PacktoolStopped::projector_;
std::string PacktoolStopped::package_;

void WriteEarlierFile(const std::string& path) { WriteFile(path, ToBytes("the author's earlier file")); }

TEST_F(PacktoolStopped, BuildLeavesNoOutputAndNoTemporary) {
  ExpectNothingLeft(
      EverySignalAtEveryPoint(),
      [](const ScratchFolder& work) {
        return std::vector<std::string>{"build", "--projector", projector_, "-o", work / "out.exe"};
      },
      [](const ScratchFolder& work) { WriteEarlierFile(work / "out.exe"); }, kPackageSize);
}

TEST_F(PacktoolStopped, RebaseLeavesNoOutputAndNoTemporary) {
  ASSERT_NO_FATAL_FAILURE(MakePackage());
  ExpectNothingLeft(
      EachSignalOnce(),
      [](const ScratchFolder& work) {
        return std::vector<std::string>{"rebase", package_, "-o", work / "rebased.exe"};
      },
      [](const ScratchFolder& work) { WriteEarlierFile(work / "rebased.exe"); }, kPackageSize);
}

// The folder extract makes goes again; one that was there keeps what it had.
TEST_F(PacktoolStopped, ExtractLeavesNoFilesAndNoFolderItMade) {
  ASSERT_NO_FATAL_FAILURE(MakePackage());
  ExpectNothingLeft(
      EachSignalOnce(),
      [](const ScratchFolder& work) {
        return std::vector<std::string>{"extract", package_, "-d", work / "unpacked"};
      },
      [](const ScratchFolder& work) {
        ASSERT_EQ(mkdir((work / "unpacked").c_str(), 0777), 0);
        WriteEarlierFile(work / "unpacked/projector.exe");
      },
      kProjectorSize);
}

// Started under nohup, packtool keeps SIGHUP ignored and writes its output.
TEST_F(PacktoolStopped, IgnoredHangUpStaysIgnored) {
  ScratchFolder work;
  std::string output = work / "out.exe";
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous;
  sigaction(SIGHUP, &ignore, &previous);
  int status = StopAt({"build", "--projector", projector_, "-o", output}, work.path(), Point::kMidway, SIGHUP,
                      kPackageSize);
  sigaction(SIGHUP, &previous, nullptr);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(SizeOf(output), kPackageSize);
  EXPECT_EQ(ListFolder(work.path()), std::vector<std::string>{"out.exe"});
}

// The moment outputs move into place is too short to hit from outside: the
// child raises the signal itself, before the commit or at one of its renames.
int stopAtRename = 0;
int renamesSeen = 0;

struct CommitCase {
  const char* name;
  bool asSet;  // two outputs, the second replacing a file, as extract writes them
  int stopAtRename;  // 0: before the commit
};

const CommitCase kCommitCases[] = {
    {"one output, stopped before its commit", false, 0},
    {"one output, stopped as it takes its name", false, 1},
    {"an output set, stopped before its commit", true, 0},
    {"an output set, stopped as the first takes its name", true, 1},
    {"an output set, stopped as the file it replaces moves aside", true, 2},
    {"an output set, stopped as the second takes its name", true, 3},
};

void WriteAndStop(const std::string& folder, const CommitCase& c) {
  packaging::CleanUpWhenStopped();
  std::string error;
  std::string text = "the new output";
  packaging::OutputSet set({});
  packaging::OutputFile single;
  std::vector<packaging::OutputFile*> outputs;
  if (c.asSet) {
    outputs.push_back(set.Add(folder + "/projector.exe", true, &error));
    outputs.push_back(set.Add(folder + "/Midi.mid", false, &error));
  } else {
    single.Create(folder + "/out.exe", &error);
    outputs.push_back(&single);
  }
  for (packaging::OutputFile* out : outputs) out->Write(text.data(), text.size(), &error);
  if (c.stopAtRename == 0) raise(SIGTERM);
  renamesSeen = 0;
  stopAtRename = c.stopAtRename;
  if (c.asSet) set.Commit(&error);
  else single.Commit(true, &error);
}

TEST(OutputsStopped, AppearWholeWhenTheStopComesDuringTheCommitAndNotAtAllBefore) {
  // Forked, not run anew: the child writes into this scratch folder.
  testing::FLAGS_gtest_death_test_style = "fast";
  for (const CommitCase& c : kCommitCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder work;
    if (c.asSet) WriteEarlierFile(work / "Midi.mid");
    std::map<std::string, std::string> expected = Snapshot(work.path());
    EXPECT_EXIT(WriteAndStop(work.path(), c), testing::KilledBySignal(SIGTERM), "");
    if (c.stopAtRename != 0 && c.asSet) {
      expected = {{"projector.exe", "the new output"}, {"Midi.mid", "the new output"}};
    }
    if (c.stopAtRename != 0 && !c.asSet) expected = {{"out.exe", "the new output"}};
    EXPECT_EQ(Snapshot(work.path()), expected);
  }
}

}  // namespace

// Every rename of this test program comes here first, so that a case can
// stop the program at one of them.
extern "C" int rename(const char* from, const char* to) noexcept {
  if (++renamesSeen == stopAtRename) raise(SIGTERM);
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}
