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

struct Ended {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(harness::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// packtool.exe with `args`, its output taken through files: Wine's services
// would hold pipes open.
Ended RunPacktool(const std::vector<std::string>& args, const std::string& captures) {
  std::wstring commandLine = L"\"" + harness::Wide(Join(harness::BinDir(), "packtool.exe")) + L"\"";
  for (const std::string& arg : args) commandLine += L" \"" + harness::Wide(arg) + L"\"";
  std::string outPath = Join(captures, "stdout.txt");
  std::string errPath = Join(captures, "stderr.txt");
  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  Ended run;
  run.exitCode = 0xFFFFFFFF;
  if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                     &process)) {
    if (WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(out);
  CloseHandle(err);
  run.out = harness::ReadFileBytes(outPath);
  run.err = harness::ReadFileBytes(errPath);
  return run;
}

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
  hostile::RunSeen run;
  run.before = harness::ListTree(folder);
  Ended ended = RunPacktool(args, scratch);
  run.after = harness::ListTree(folder);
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
