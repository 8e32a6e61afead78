// Packaged presentations with a WAV or an MP3 song, played once or in a loop
// by Wine's own waveaudio and mpegvideo devices, which write to ALSA's null
// output in the test prefixes (tests/windows/null-audio.conf). What the
// devices did is read from Wine's own MCI trace of the run, never from the
// recording stand-in: every request the player sent, the device's answer,
// and each completion notification the device posted.
#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "harness.h"
#include "player_fixture.h"
#include "song_format.h"
#include "standin.h"

namespace player_test {
namespace {

// The trace of the run, parsed: each request as "play=0" (its result in
// decimal), each notification as "notify=1" (its code), in order.
struct MciTrace {
  std::vector<std::string> steps;
  std::vector<std::string> elements;  // the file name of each open request
};

std::string ShortName(const std::string& command) {
  static const std::map<std::string, std::string> kNames = {
      {"MCI_OPEN", "open"}, {"MCI_PLAY", "play"}, {"MCI_SEEK", "seek"}};
  auto found = kNames.find(command);
  return found == kNames.end() ? command : found->second;
}

// The fields between the parentheses after `at`, split at ", ".
std::vector<std::string> Arguments(const std::string& line, size_t at) {
  std::vector<std::string> fields;
  size_t open = line.find('(', at);
  size_t close = line.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return fields;
  std::string inside = line.substr(open + 1, close - open - 1);
  for (size_t start = 0;;) {
    size_t comma = inside.find(", ", start);
    fields.push_back(inside.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return fields;
}

std::string Decimal(const std::string& hex) { return std::to_string(std::strtoul(hex.c_str(), nullptr, 16)); }

// Wine's lines: "0024:trace:mci:mciSendCommandA (00000001, MCI_PLAY, 00000001, 0040d048)",
// then on the same thread "0024:trace:mci:mciSendCommandW => 00000000";
// "011c:trace:mci:mciDriverNotify (00000044, 0001, 0001)" (window, device, code);
// "0024:trace:mci:MCI_Open lpstrElementName=L"C:\\...\\midi.mp3"".
MciTrace ParseMciTrace(const std::string& text) {
  MciTrace trace;
  std::map<std::string, std::string> pending;  // thread -> the request it is sending
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line is only whole with its line end
    std::string line = text.substr(at, end - at);
    at = end + 1;
    std::string thread = line.substr(0, line.find(':'));
    size_t found;
    if ((found = line.find(":trace:mci:mciSendCommandA (")) != std::string::npos) {
      std::vector<std::string> fields = Arguments(line, found);
      if (fields.size() == 4) pending[thread] = ShortName(fields[1]);
    } else if ((found = line.find(":trace:mci:mciSendCommandW => ")) != std::string::npos) {
      auto request = pending.find(thread);
      if (request == pending.end()) continue;
      trace.steps.push_back(request->second + "=" + Decimal(line.substr(found + 30)));
      pending.erase(request);
    } else if ((found = line.find(":trace:mci:mciDriverNotify (")) != std::string::npos) {
      std::vector<std::string> fields = Arguments(line, found);
      if (fields.size() == 3) trace.steps.push_back("notify=" + Decimal(fields[2]));
    } else if ((found = line.find(":trace:mci:MCI_Open lpstrElementName=L\"")) != std::string::npos) {
      std::string element;
      for (size_t i = line.find('"', found) + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;  // Wine doubles each backslash
        element += line[i];
      }
      trace.elements.push_back(element);
    }
  }
  return trace;
}

std::string Joined(const std::vector<std::string>& steps, size_t count = std::string::npos) {
  std::string text;
  for (size_t i = 0; i < steps.size() && i < count; ++i) text += (i == 0 ? "" : " ") + steps[i];
  return text;
}

size_t CountOf(const std::vector<std::string>& steps, const std::string& step) {
  size_t count = 0;
  for (const std::string& s : steps) count += s == step ? 1 : 0;
  return count;
}

// Wine writes its trace to the Unix standard error a program was started
// with, which every program of the run inherits from this test: CTest sends
// the test's to the file MCI_TRACE names (tests/windows/player/CMakeLists.txt).
// Through drive Z:, the host's root.
std::string TraceFile() {
  const char* unixPath = std::getenv("MCI_TRACE");
  if (unixPath == nullptr || *unixPath == '\0') return std::string();
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

// What the file gained since `from`.
std::string TraceSince(const std::string& file, size_t from) {
  std::string text = harness::ReadFileBytes(file);
  return text.size() > from ? text.substr(from) : std::string();
}

const size_t kLoopedRounds = 3;
// How long a song played once is watched after its end for a replay: a few
// lengths of the 1 s song.
const DWORD kWatchAfterTheEndMs = 3000;

struct RealCase {
  const char* name;
  const char* song;  // 1 s, from the encoders
  core::SongFormat format;
  uint32_t musicMode;  // 1 once, 2 loop
  const char* openedName;
};

const RealCase kRealCases[] = {
    {"WavOnce", "second.wav", core::SongFormat::kWav, 1, "midi.mid"},
    {"WavLooped", "second.wav", core::SongFormat::kWav, 2, "midi.mid"},
    {"Mp3Once", "second.mp3", core::SongFormat::kMp3, 1, "midi.mp3"},
    {"Mp3Looped", "second.mp3", core::SongFormat::kMp3, 2, "midi.mp3"},
};

class RealAudio : public PackagedRunTest, public testing::WithParamInterface<RealCase> {};

// Ends the presentation the way a user does, by closing the projector's
// window; the launcher then ends the player and cleans up. True once the
// projector is gone: on a loaded machine one request may come before its
// window is ready for it.
bool CloseProjector() {
  std::vector<DWORD> running = harness::ProcessesNamed("Projector.exe");
  for (DWORD process : running) {
    for (HWND window : harness::WindowsOfProcess(process)) PostMessageA(window, WM_CLOSE, 0, 0);
  }
  return running.empty();
}

TEST_P(RealAudio, PlaysTheSongOnceOrRewindsAndPlaysItAgainAtEachEnd) {
  const RealCase& c = GetParam();
  std::string song = EncodedSong(c.song);
  ASSERT_FALSE(song.empty()) << "no " << c.song << " from the encoders";
  fixture::Package package = fixture::Presentation("Music");
  package.header.musicMode = c.musicMode;
  package.song = song;
  package.player = harness::ReadFileBytes(
      harness::Join(harness::BinDir(), std::string(core::PlayerVariantName(c.format)) + ".exe"));
  standin::SetBehaviour(workingDir_, {{"close_after_ms", "100000"}});
  bool loops = c.musicMode == 2;
  std::string tracePath = TraceFile();
  ASSERT_FALSE(tracePath.empty()) << "MCI_TRACE names no file for Wine's trace";
  size_t traceStart = harness::ReadFileBytes(tracePath).size();

  // The presentation lasts until the devices have done enough: three rounds
  // of a loop, or one play and a watch well past its end.
  // `reached` is set before the projector is asked to close: the run may end
  // (and the poll be stopped) before the poll sees the projector gone.
  DWORD endSeenAt = 0;
  std::atomic<bool> reached{false};
  BackgroundPoll enough(
      [&] {
        MciTrace trace = ParseMciTrace(TraceSince(tracePath, traceStart));
        size_t ends = CountOf(trace.steps, "notify=1");
        bool done = loops ? ends >= kLoopedRounds && CountOf(trace.steps, "play=0") > kLoopedRounds : ends >= 1;
        if (done && !loops && endSeenAt == 0) endSeenAt = GetTickCount();
        if (!done || (!loops && GetTickCount() - endSeenAt < kWatchAfterTheEndMs)) return false;
        reached = true;
        return CloseProjector();
      },
      100);
  harness::RunOptions options;
  options.extraEnvironment = {"WINEDEBUG=-all,+mci"};
  options.timeoutMs = 90000;
  harness::RunResult result = RunPackage(package, options);
  enough.Stop();

  MciTrace trace = ParseMciTrace(TraceSince(tracePath, traceStart));
  ASSERT_TRUE(reached) << "the devices did not get there: " << Joined(trace.steps);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.boxes.empty());
  ASSERT_EQ(trace.elements.size(), 1u) << Joined(trace.steps);
  const std::string& element = trace.elements[0];
  std::string suffix = std::string("\\") + c.openedName;
  ASSERT_GE(element.size(), suffix.size());
  EXPECT_EQ(_stricmp(element.substr(element.size() - suffix.size()).c_str(), suffix.c_str()), 0) << element;
  if (loops) {
    std::string expected = "open=0 play=0";
    for (size_t i = 0; i < kLoopedRounds; ++i) expected += " notify=1 seek=0 play=0";
    EXPECT_EQ(Joined(trace.steps, 2 + 3 * kLoopedRounds), expected) << Joined(trace.steps);
  } else {
    EXPECT_EQ(Joined(trace.steps), "open=0 play=0 notify=1");
  }
}

// Wine's audio driver for the programs started meanwhile: none, for a
// machine without a sound device. Wine reads it as each program starts.
class NoAudioDriver {
 public:
  NoAudioDriver() {
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    DWORD size = sizeof before_;
    hadValue_ = RegQueryValueExA(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(before_), &size) == 0;
    RegSetValueExA(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  }
  ~NoAudioDriver() {
    if (hadValue_) {
      RegSetValueExA(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(before_), lstrlenA(before_) + 1);
    } else {
      RegDeleteValueA(key_, kValue);
    }
    RegCloseKey(key_);
  }
  NoAudioDriver(const NoAudioDriver&) = delete;
  NoAudioDriver& operator=(const NoAudioDriver&) = delete;

 private:
  static constexpr char kKey[] = "Software\\Wine\\Drivers";
  static constexpr char kValue[] = "Audio";
  HKEY key_ = nullptr;
  char before_[64] = {};
  bool hadValue_ = false;
};

// Without a sound device each of waveaudio's plays fails at once with a
// failure notification. A looping player replays only after a pause, so it
// neither spins nor gives up.
TEST_F(PackagedRunTest, ALoopedWavWithoutASoundDeviceIsRetriedAfterAPauseNotAtOnce) {
  NoAudioDriver noSound;
  const DWORD kWatchMs = 4000;
  const DWORD kPauseMs = 1000;  // the player's pause after a failed round
  fixture::Package package = fixture::Presentation("No sound");
  package.header.musicMode = 2;
  package.song = EncodedSong("second.wav");
  ASSERT_FALSE(package.song.empty());
  package.player = harness::ReadFileBytes(harness::Join(harness::BinDir(), "midi-wav.exe"));
  standin::SetBehaviour(workingDir_, {{"close_after_ms", "100000"}});
  std::string tracePath = TraceFile();
  ASSERT_FALSE(tracePath.empty()) << "MCI_TRACE names no file for Wine's trace";
  size_t traceStart = harness::ReadFileBytes(tracePath).size();

  DWORD firstFailureAt = 0;
  BackgroundPoll watched(
      [&] {
        if (firstFailureAt == 0) {
          MciTrace trace = ParseMciTrace(TraceSince(tracePath, traceStart));
          if (CountOf(trace.steps, "notify=8") > 0) firstFailureAt = GetTickCount();
          return false;
        }
        return GetTickCount() - firstFailureAt >= kWatchMs && CloseProjector();
      },
      50);
  harness::RunOptions options;
  options.extraEnvironment = {"WINEDEBUG=-all,+mci"};
  options.timeoutMs = 90000;
  harness::RunResult result = RunPackage(package, options);
  bool closed = watched.Stop();

  MciTrace trace = ParseMciTrace(TraceSince(tracePath, traceStart));
  ASSERT_TRUE(closed) << "no failed play seen: " << Joined(trace.steps);
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.boxes.empty());
  // The notification and the play's own answer come from two threads, so
  // their lines may come in either order.
  ASSERT_FALSE(trace.steps.empty());
  EXPECT_EQ(trace.steps[0], "open=0");
  EXPECT_GE(CountOf(trace.steps, "play=0"), 2u) << "not replayed: " << Joined(trace.steps);
  EXPECT_EQ(CountOf(trace.steps, "notify=1"), 0u) << "a play succeeded without a sound device";
  // One round a pause during the watch, and the first; the poll's latency and
  // the close can add one more. Replayed at once, it would be hundreds.
  EXPECT_LE(CountOf(trace.steps, "play=0"), 2 + kWatchMs / kPauseMs + 1) << Joined(trace.steps);
}

INSTANTIATE_TEST_SUITE_P(WavAndMp3, RealAudio, testing::ValuesIn(kRealCases),
                         [](const testing::TestParamInfo<RealCase>& info) { return info.param.name; });

}  // namespace
}  // namespace player_test
