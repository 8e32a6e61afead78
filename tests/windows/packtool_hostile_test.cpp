// packtool.exe under Wine on the hostile inputs: the 32-bit program, built
// without exceptions, where a request for gigabytes used to end the process.
// Each case ends as the table says: refused with one line, or accepted,
// and nothing written but the outputs of an accepted run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "hostile_inputs.h"

namespace {

using harness::Join;

constexpr DWORD kPatienceMs = 120000;  // generous: Wine may run under an emulator

class PacktoolExeHostile : public testing::TestWithParam<const hostile::HostileCase*> {};

TEST_P(PacktoolExeHostile, EndsAsExpectedAndWritesNothingElse) {
  const hostile::HostileCase& c = *GetParam();
  std::string scratch = harness::ScratchDir(std::string("hostile-") + c.name);
  std::string folder = Join(scratch, "case");
  ASSERT_TRUE(harness::MakeDir(folder));
  for (const std::string& name : hostile::InputsOf(c)) {
    for (const hostile::HostileFile& file : hostile::HostileFiles()) {
      if (name != file.name) continue;
      hostile::Bytes bytes = file.make();
      ASSERT_TRUE(harness::WriteFileBytes(Join(folder, name), std::string(bytes.begin(), bytes.end())));
    }
  }
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    bool named = !arg.empty() && arg[0] == '@';
    args.push_back(named ? Join(folder, arg.substr(1)) : arg);
  }
  harness::RunOptions options;
  options.arguments = args;
  options.timeoutMs = kPatienceMs;
  options.captureOutput = true;
  hostile::RunSeen run;
  run.before = harness::ListTree(folder);
  harness::RunResult ended = harness::RunAndAnswer(Join(harness::BinDir(), "packtool.exe"), options);
  run.after = harness::ListTree(folder);
  ASSERT_TRUE(ended.started);
  EXPECT_FALSE(ended.timedOut);
  EXPECT_TRUE(ended.boxes.empty());
  run.exitCode = static_cast<int>(ended.exitCode);
  run.out = ended.out;
  run.err = ended.err;
  auto written = [&](const std::string& output) {
    return harness::FileExists(Join(folder, output)) || harness::DirExists(Join(folder, output));
  };
  EXPECT_EQ(hostile::Breaches(c, run, written), std::vector<std::string>{});
  harness::RemoveTree(scratch);
}

INSTANTIATE_TEST_SUITE_P(Table, PacktoolExeHostile, testing::ValuesIn(hostile::SmallCases()),
                         [](const testing::TestParamInfo<const hostile::HostileCase*>& info) {
                           return info.param->name;
                         });

}  // namespace
