// The hostile inputs, each run through packtool as a user would run it:
// refused with one line that names what is wrong, or accepted, and nothing
// written but the outputs of an accepted run. What each costs is measured
// by scripts/bench-hostile.sh on the release build; here only the outcome.
#include <gtest/gtest.h>

#include <map>

#include "hostile_inputs.h"
#include "packtool_test_support.h"

namespace {

using namespace packtool_test;

// Made once: some take a second to make and are used by several cases.
const hostile::Bytes& FileNamed(const std::string& name) {
  static std::map<std::string, hostile::Bytes> made;
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  for (const hostile::HostileFile& file : hostile::HostileFiles()) {
    if (name == file.name) return made[name] = file.make();
  }
  ADD_FAILURE() << "no hostile file " << name;
  return made[name];
}

class HostileInput : public testing::TestWithParam<const hostile::HostileCase*> {
 protected:
  void SetUp() override {
    for (const char* variant : {"six", "nine"}) {
      std::string path = std::string(WINDOWS_BIN_DIR) + "/base-" + variant + ".exe";
      if (!FileExists(path)) GTEST_SKIP() << "the Windows build has not made " << path;
      launchers_.push_back(ReadFile(path));
    }
    images_ = {{launchers_[0].data(), launchers_[0].size()}, {launchers_[1].data(), launchers_[1].size()}, {}};
    for (const std::string& name : hostile::InputsOf(*GetParam())) WriteFile(scratch_ / name, FileNamed(name));
  }

  std::string Expand(const std::string& arg) const {
    return !arg.empty() && arg[0] == '@' ? scratch_ / arg.substr(1) : arg;
  }

  ScratchFolder scratch_;
  std::vector<Bytes> launchers_;
  packaging::BuiltInImages images_;
};

TEST_P(HostileInput, EndsAsExpectedAndWritesNothingElse) {
  const hostile::HostileCase& c = *GetParam();
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(Expand(arg));
  hostile::RunSeen run;
  run.before = ListFolder(scratch_.path());
  Outcome ended = Packtool(args, images_);
  run.after = ListFolder(scratch_.path());
  run.exitCode = ended.code;
  run.out = ended.out;
  run.err = ended.err;
  auto written = [&](const std::string& output) { return FileExists(scratch_ / output); };
  EXPECT_EQ(hostile::Breaches(c, run, written), std::vector<std::string>{});
}

// An .ico holds each image of the launcher's icon once, so it is never
// larger than the launcher it came from: the real ones, and one of as many
// images as packtool reads.
TEST(HostileInputIcon, AnIcoIsNeverLargerThanTheLauncherItCameFrom) {
  ScratchFolder scratch;
  std::vector<std::pair<std::string, Bytes>> launchers = {{"many-slots.exe", FileNamed("many-slots.exe")}};
  for (const char* real : {"base-six.exe", "base-nine.exe"}) {
    std::string path = std::string(WINDOWS_BIN_DIR) + "/" + real;
    if (FileExists(path)) launchers.push_back({real, ReadFile(path)});
  }
  for (const auto& launcher : launchers) {
    WriteFile(scratch / launcher.first, launcher.second);
    std::string ico = scratch / (launcher.first + ".ico");
    Outcome run = Packtool({"extract", scratch / launcher.first, "--icon", ico});
    ASSERT_EQ(run.code, packtool::kExitOk) << run.err;
    EXPECT_LE(ReadFile(ico).size(), launcher.second.size()) << launcher.first;
  }
}

INSTANTIATE_TEST_SUITE_P(Packtool, HostileInput, testing::ValuesIn(hostile::SmallCases()),
                         [](const testing::TestParamInfo<const hostile::HostileCase*>& info) {
                           return info.param->name;
                         });

}  // namespace
