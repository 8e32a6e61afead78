/*
 * Shared fixture for end-to-end runs of a packaged executable. SetUp clears the work root and
 * makes a per-test scratch folder holding a cwd folder. RunBytes and RunPackage write the bytes to
 * present.exe in that folder and run it through harness::RunAndAnswer. The Expect helpers then
 * check the message boxes, the exit code and whether the work root is gone, and TearDown clears
 * the work root again so no test sees another's leftovers. BackgroundPoll checks a condition on
 * its own thread until it holds or Stop is called.
 */
#include "e2e_fixture.h"

#include <regex>

void PackagedRunTest::SetUp() {
  // Clearing first means a test never starts with folders left by an earlier run.
  harness::RemoveTree(harness::WorkRoot());
  scratch_ = harness::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  workingDir_ = harness::Join(scratch_, "cwd");
  CreateDirectoryA(workingDir_.c_str(), nullptr);
}

void PackagedRunTest::TearDown() { harness::RemoveTree(harness::WorkRoot()); }

harness::RunResult PackagedRunTest::RunBytes(const std::string& bytes, harness::RunOptions options) {
  std::string exe = harness::Join(scratch_, "present.exe");
  harness::WriteFileBytes(exe, bytes);
  // An empty currentDirectory falls back to this test's cwd folder.
  if (options.currentDirectory.empty()) options.currentDirectory = workingDir_;
  harness::RunResult result = harness::RunAndAnswer(exe, options);
  EXPECT_TRUE(result.started) << exe;
  return result;
}

harness::RunResult PackagedRunTest::RunPackage(const fixture::Package& package, harness::RunOptions options) {
  return RunBytes(fixture::Build(package), options);
}

std::string PackagedRunTest::Instance(int number) const {
  return harness::Join(harness::WorkRoot(), std::to_string(number));
}

void ExpectOnlyBox(const harness::RunResult& result, const std::string& caption, const std::string& text) {
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_EQ(result.boxes[0].caption, caption);
  EXPECT_EQ(result.boxes[0].text, text);
  EXPECT_TRUE(result.boxes[0].hasIcon);
}

void ExpectNormalEnd(const harness::RunResult& result) {
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.boxes.empty());
  // A normal end must leave no work root behind.
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

void ExpectReport(const harness::RunResult& result, const std::string& kind, const std::string& message,
                  const std::string& module) {
  EXPECT_EQ(result.exitCode, 1u);
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_EQ(result.boxes[0].caption, "Application Error");
  EXPECT_TRUE(result.boxes[0].hasIcon);
  // The module's name is compared as it is, never read as a pattern.
  const std::string& text = result.boxes[0].text;
  const std::string head = "Exception " + kind + " in module " + module + " at ";
  // The head is compared as a plain string.
  ASSERT_EQ(text.substr(0, head.size()), head) << text;
  std::smatch match;
  const std::string tail = text.substr(head.size());
  // After the head there must be eight uppercase hex digits, a period and a newline; the rest is
  // captured, so "0040A1B2.\nboom" yields "boom" to compare with message.
  ASSERT_TRUE(std::regex_match(tail, match, std::regex("[0-9A-F]{8}\\.\n(.*)"))) << text;
  EXPECT_EQ(match[1].str(), message);
}

BackgroundPoll::BackgroundPoll(std::function<bool()> condition, unsigned intervalMs)
    : condition_(std::move(condition)), intervalMs_(intervalMs), thread_([this] {
        // Ends when Stop sets stop_ or once the condition holds; held_ then stays true, and Stop
        // returns it after joining.
        while (!stop_ && !held_) {
          if (condition_()) held_ = true;
          else Sleep(intervalMs_);
        }
      }) {}

BackgroundPoll::~BackgroundPoll() { Stop(); }

bool BackgroundPoll::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return held_;
}
