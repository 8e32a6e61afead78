// The hostile inputs, each run through packtool as a user would run it:
// refused with one line that names what is wrong, or accepted, and nothing
// written but the outputs of an accepted run. What each costs is measured
// by scripts/bench-hostile.sh on the release build; here only the outcome.
#include <gtest/gtest.h>

#include <map>

#include "hostile_inputs.h"
#include "packtool_test_support.h"

namespace hostile {

// Names the case in test listings instead of its address.
void PrintTo(const HostileCase* c, std::ostream* os) { *os << c->name; }

}  // namespace hostile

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

std::vector<const hostile::HostileCase*> SmallCases() {
  std::vector<const hostile::HostileCase*> cases;
  for (const hostile::HostileCase& c : hostile::HostileCases()) {
    if (!c.large) cases.push_back(&c);
  }
  return cases;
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
  std::vector<std::string> outputs;
  for (const std::string& arg : c.args) {
    args.push_back(Expand(arg));
    bool input = false;
    for (const std::string& name : hostile::InputsOf(c)) input |= arg == "@" + name;
    if (!input && arg[0] == '@') outputs.push_back(arg.substr(1));
  }
  std::vector<std::string> before = ListFolder(scratch_.path());

  Outcome run = Packtool(args, images_);

  std::vector<std::string> after = ListFolder(scratch_.path());
  switch (c.expect) {
    case hostile::Expect::kRefused:
      EXPECT_EQ(run.code, packtool::kExitError) << run.out;
      EXPECT_EQ(run.err.rfind("packtool: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(after, before);
      break;
    case hostile::Expect::kInvalid:
      EXPECT_EQ(run.code, packtool::kExitInvalidPackage) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
      EXPECT_EQ(after, before);
      break;
    case hostile::Expect::kAccepted:
      EXPECT_EQ(run.code, packtool::kExitOk) << run.err;
      for (const std::string& output : outputs) {
        EXPECT_TRUE(FileExists(scratch_ / output)) << output;
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const std::string& name) { return name.rfind(output, 0) == 0; }),
                    after.end());
      }
      EXPECT_EQ(after, before) << "only the outputs are new";
      break;
  }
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

INSTANTIATE_TEST_SUITE_P(Packtool, HostileInput, testing::ValuesIn(SmallCases()),
                         [](const testing::TestParamInfo<const hostile::HostileCase*>& info) {
                           return info.param->name;
                         });

}  // namespace
