// The real midi.exe under Wine, with the test stand-in for winmm.dll beside
// it: the requests it sends to the sequencer, its answer to each completion
// notification, its run-time error report, and its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "harness.h"
#include "package_layout.h"
#include "player_fixture.h"

namespace player_test {
namespace {

const char kDeviceId[] = "7";  // handed out by the stand-in; any real one would do
const size_t kRounds = 3;      // notifications a looping player answers in each test

std::string Hex8(UINT_PTR value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string StandInControl(const std::string& codes, int limit, int delayMs = 50) {
  return "codes=" + codes + "\r\nlimit=" + std::to_string(limit) + "\r\ndelay=" +
         std::to_string(delayMs) + "\r\ndevice-id=" + kDeviceId + "\r\n";
}

const LogLine* FirstStep(const std::vector<LogLine>& log, const std::string& step) {
  for (const LogLine& line : log) {
    if (line.Step() == step) return &line;
  }
  return nullptr;
}

void ExpectOpenRequest(const LogLine& line, const PlayerFolder& folder,
                       const std::string& deviceType = "sequencer", const std::string& songName = "midi.mid") {
  EXPECT_EQ(line.Field("device"), "0");
  EXPECT_EQ(line.Field("flags"), "00002200");
  EXPECT_EQ(line.Field("callback"), "00000000");
  EXPECT_EQ(line.Field("type"), deviceType);
  EXPECT_EQ(line.Field("alias"), "-");
  // The folder as the system spells it; the song's name as the player does.
  std::string element = line.Field("element");
  std::string expected = folder.File(songName);
  ASSERT_EQ(element.size(), expected.size()) << element;
  EXPECT_EQ(_strnicmp(element.c_str(), expected.c_str(), expected.size()), 0) << element;
  EXPECT_EQ(element.substr(element.size() - songName.size() - 1), "\\" + songName);
}

void ExpectPlayWithNotification(const LogLine& line, const std::string& device, HWND window) {
  EXPECT_EQ(line.Field("device"), device);
  EXPECT_EQ(line.Field("flags"), "00000001");
  EXPECT_EQ(line.Field("callback"), Hex8(reinterpret_cast<UINT_PTR>(window)));
  EXPECT_EQ(line.Field("from"), "0");
  EXPECT_EQ(line.Field("to"), "0");
}

// The sequencer's rewind as it always was, without a parameter block; the
// other devices refuse that, so theirs carries one.
void ExpectSeekToStart(const LogLine& line, const std::string& device, const std::string& deviceType = "sequencer",
                       HWND window = nullptr) {
  EXPECT_EQ(line.Field("device"), device);
  EXPECT_EQ(line.Field("flags"), "00000100");
  if (deviceType == "sequencer") {
    EXPECT_EQ(line.Field("params"), "null");
  } else {
    EXPECT_EQ(line.Field("params"), "block");
    EXPECT_EQ(line.Field("callback"), Hex8(reinterpret_cast<UINT_PTR>(window)));
  }
  EXPECT_EQ(line.Field("result"), "0");
}

// Fails fast where waiting would only time out: without the stand-in no
// notification would ever come.
testing::AssertionResult Ready(RunningPlayer& player, const PlayerFolder& folder) {
  if (!player.started()) return testing::AssertionFailure() << "the player did not start";
  if (player.WaitForWindow() == nullptr) return testing::AssertionFailure() << "no notification window";
  std::vector<LogLine> log = folder.Log();
  if (log.empty() || log[0].kind != "attach")
    return testing::AssertionFailure() << "Wine did not load the stand-in for winmm.dll";
  return testing::AssertionSuccess();
}

bool AnyWindowVisible(DWORD processId) {
  for (HWND window : harness::WindowsOfProcess(processId)) {
    if (IsWindowVisible(window)) return true;
  }
  return false;
}

TEST(PlayerImage, EveryVariantHasExactlyTheLengthThePackageReservesForIt) {
  for (const char* variant : {"midi.exe", "midi-wav.exe", "midi-mp3.exe"}) {
    std::string image = harness::ReadFileBytes(harness::Join(harness::BinDir(), variant));
    EXPECT_EQ(image.size(), core::kPlayerImageSize) << variant;
    EXPECT_EQ(image.substr(0, 2), "MZ") << variant;
  }
}

// --- Each variant: the same conversation, with the device of its format.

struct VariantCase {
  const char* name;
  const char* image;
  const char* deviceType;
  const char* song;  // made by a real encoder; empty: a MIDI song
  const char* loopFlag;
  const char* openedName;  // the name the device is given
};

const VariantCase kVariantCases[] = {
    {"MidiOnce", "midi.exe", "sequencer", "", "0", "midi.mid"},
    {"MidiLooped", "midi.exe", "sequencer", "", "1", "midi.mid"},
    {"WavOnce", "midi-wav.exe", "waveaudio", "tone.wav", "0", "midi.mid"},
    {"WavLooped", "midi-wav.exe", "waveaudio", "tone.wav", "1", "midi.mid"},
    {"Mp3Once", "midi-mp3.exe", "mpegvideo", "tagged.mp3", "0", "midi.mp3"},
    {"Mp3Looped", "midi-mp3.exe", "mpegvideo", "tone.mp3", "1", "midi.mp3"},
};

class PlayerVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(PlayerVariant, OpensTheSongWithItsDeviceAndPlaysItOnceOrAtEveryNotificationAgain) {
  const VariantCase& c = GetParam();
  PlayerFolder folder(std::string("variant ") + c.name, "Midi.exe", c.image);
  folder.WriteLoopFlag(c.loopFlag);
  if (*c.song == '\0') {
    folder.WriteSong();
  } else {
    std::string song = EncodedSong(c.song);
    ASSERT_FALSE(song.empty()) << "no " << c.song << " from the encoders";
    folder.WriteSong(song);
  }
  folder.WriteStandInControl(StandInControl("successful", static_cast<int>(kRounds)));
  bool loops = c.loopFlag[0] == '1';

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  HWND window = player.WaitForWindow();
  ASSERT_TRUE(player.WaitForSteps("notify", loops ? kRounds : 1)) << Script(folder.Log());
  if (loops) ASSERT_TRUE(player.WaitForSteps("play", kRounds + 1)) << Script(folder.Log());
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  EXPECT_EQ(Script(log), loops ? "open play notify seek play notify seek play notify seek play" : "open play notify");
  const LogLine* open = FirstStep(log, "open");
  ASSERT_NE(open, nullptr);
  ExpectOpenRequest(*open, folder, c.deviceType, c.openedName);
  EXPECT_EQ(open->Field("result"), "0");
  for (const LogLine& line : log) {
    if (line.Step() == "play") ExpectPlayWithNotification(line, kDeviceId, window);
    if (line.Step() == "seek") ExpectSeekToStart(line, kDeviceId, c.deviceType, window);
  }
  // The MP3 player's second name for the song is the song itself.
  if (std::string(c.openedName) != "midi.mid") {
    EXPECT_EQ(harness::ReadFileBytes(folder.File(c.openedName)), harness::ReadFileBytes(folder.File("Midi.mid")));
  }
}

INSTANTIATE_TEST_SUITE_P(SongFormats, PlayerVariant, testing::ValuesIn(kVariantCases),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.name; });

// --- WAV and MP3: a failed round is replayed after a pause, not at once,
// so that a player on a machine without a sound device, where every play
// fails at once, does not spin.

const DWORD kFailedPlayPauseMs = 1000;  // the player's pause after a failed round
const DWORD kTimerSlackMs = 50;         // how much earlier a timer may fire

struct FailedPlayCase {
  const char* name;
  const char* image;
  const char* deviceType;
  const char* codes;    // what the stand-in reports, notification by notification
  const char* pauses;   // after each notification: "p" a pause before the rewind, "-" none
};

const FailedPlayCase kFailedPlayCases[] = {
    {"WavEveryPlayFails", "midi-wav.exe", "waveaudio", "failed", "ppp"},
    {"Mp3EveryPlayFails", "midi-mp3.exe", "mpegvideo", "failed", "ppp"},
    {"WavAbortedThenFailedThenSuccessful", "midi-wav.exe", "waveaudio", "aborted,failed,successful", "-p-"},
};

class FailedPlay : public testing::TestWithParam<FailedPlayCase> {};

TEST_P(FailedPlay, IsReplayedOnlyAfterAPause) {
  const FailedPlayCase& c = GetParam();
  PlayerFolder folder(std::string("failed play ") + c.name, "Midi.exe", c.image);
  folder.WriteLoopFlag("1");
  folder.WriteSong();
  folder.WriteStandInControl(StandInControl(c.codes, static_cast<int>(kRounds), 0));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  ASSERT_TRUE(player.WaitForSteps("play", kRounds + 1)) << Script(folder.Log());
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  ASSERT_EQ(Script(log), "open play notify seek play notify seek play notify seek play");
  std::string pauses;
  DWORD notifiedAt = 0;
  for (const LogLine& line : log) {
    DWORD at = std::strtoul(line.Field("ms").c_str(), nullptr, 10);
    if (line.Step() == "notify") notifiedAt = at;
    if (line.Step() == "seek") {
      EXPECT_EQ(line.Field("result"), "0");
      pauses += at - notifiedAt + kTimerSlackMs >= kFailedPlayPauseMs ? "p" : "-";
    }
  }
  // A round that did not fail is not held back by a pause: at most, by a
  // slow machine, by less than the pause.
  EXPECT_EQ(pauses, c.pauses);
}

INSTANTIATE_TEST_SUITE_P(WavAndMp3, FailedPlay, testing::ValuesIn(kFailedPlayCases),
                         [](const testing::TestParamInfo<FailedPlayCase>& info) { return info.param.name; });

// --- MP3: the device is given the song under a name that ends in ".mp3".

struct Mp3NameCase {
  const char* name;
  void (*prepare)(const PlayerFolder& folder);
  const char* openedName;
};

void NothingThere(const PlayerFolder&) {}
void StaleFile(const PlayerFolder& folder) { harness::WriteFileBytes(folder.File("midi.mp3"), "left over"); }
void FolderInTheWay(const PlayerFolder& folder) { CreateDirectoryA(folder.File("midi.mp3").c_str(), nullptr); }

const Mp3NameCase kMp3NameCases[] = {
    {"Fresh", NothingThere, "midi.mp3"},
    {"OverAStaleFile", StaleFile, "midi.mp3"},
    // Neither a link nor a copy can be made: the song keeps its own name.
    {"FolderInTheWay", FolderInTheWay, "midi.mid"},
};

class Mp3SongName : public testing::TestWithParam<Mp3NameCase> {};

TEST_P(Mp3SongName, IsTheSongItselfOrElseTheSongsOwnName) {
  const Mp3NameCase& c = GetParam();
  PlayerFolder folder(std::string("mp3 name ") + c.name, "Midi.exe", "midi-mp3.exe");
  folder.WriteLoopFlag("0");
  std::string song = EncodedSong("tone.mp3");
  ASSERT_FALSE(song.empty());
  folder.WriteSong(song);
  c.prepare(folder);
  folder.WriteStandInControl(StandInControl("successful", 1));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  ASSERT_TRUE(player.WaitForSteps("notify", 1)) << Script(folder.Log());
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  EXPECT_EQ(Script(log), "open play notify");
  ExpectOpenRequest(*FirstStep(log, "open"), folder, "mpegvideo", c.openedName);
  EXPECT_EQ(harness::ReadFileBytes(folder.File(c.openedName)), song);
}

INSTANTIATE_TEST_SUITE_P(Mp3, Mp3SongName, testing::ValuesIn(kMp3NameCases),
                         [](const testing::TestParamInfo<Mp3NameCase>& info) { return info.param.name; });

// --- The loop flag: only a first byte "1" loops.

struct LoopCase {
  const char* name;
  std::string loopFlag;
  std::string codes;          // what the stand-in reports, notification by notification
  std::string reportedCodes;  // as they appear in its log
  bool loops;
};

const LoopCase kLoopCases[] = {
    {"One", "1", "successful", "1 1 1", true},
    {"OneThenLineEnd", "1\r\n", "successful", "1 1 1", true},
    {"OneThenZero", "10", "successful", "1 1 1", true},
    {"OneAfterAbortedAndFailedPlays", "1", "aborted,failed,successful", "4 8 1", true},
    {"OneWhileEveryPlayFails", "1", "failed", "8 8 8", true},
    {"Zero", "0", "successful", "1", false},
    {"ZeroAfterAnAbortedPlay", "0", "aborted", "4", false},
    {"Blank", " ", "successful", "1", false},
    {"LineEnd", "\r\n", "successful", "1", false},
    {"EmptyFile", "", "successful", "1", false},
    {"ZeroThenOne", "01", "successful", "1", false},
    {"OtherCharacter", "y", "successful", "1", false},
};

class LoopFlag : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopFlag, DecidesBetweenOnePlayAndARewindAndReplayAtEveryNotification) {
  const LoopCase& c = GetParam();
  PlayerFolder folder(std::string("loop ") + c.name);
  folder.WriteLoopFlag(c.loopFlag);
  folder.WriteSong();
  folder.WriteStandInControl(StandInControl(c.codes, static_cast<int>(kRounds)));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  HWND window = player.WaitForWindow();
  size_t notifications = c.loops ? kRounds : 1;
  ASSERT_TRUE(player.WaitForSteps("notify", notifications)) << Script(folder.Log());
  if (c.loops) {
    ASSERT_TRUE(player.WaitForSteps("play", kRounds + 1)) << Script(folder.Log());
  }
  // Posted after the last notification, the close request is handled after
  // it: whatever the player does in answer is in the log once it has ended.
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  std::string expected = "open play";
  for (size_t i = 0; i < notifications; ++i) expected += c.loops ? " notify seek play" : " notify";
  ASSERT_EQ(Script(log), expected);
  ASSERT_EQ(log[0].kind, "attach");
  ExpectOpenRequest(*FirstStep(log, "open"), folder);
  std::string codes;
  for (const LogLine& line : log) {
    if (line.Step() == "play") ExpectPlayWithNotification(line, kDeviceId, window);
    if (line.Step() == "seek") ExpectSeekToStart(line, kDeviceId);
    if (line.Step() == "notify") codes += (codes.empty() ? "" : " ") + line.Field("code");
  }
  EXPECT_EQ(codes, c.reportedCodes);
}

INSTANTIATE_TEST_SUITE_P(FirstByte, LoopFlag, testing::ValuesIn(kLoopCases),
                         [](const testing::TestParamInfo<LoopCase>& info) { return info.param.name; });

// --- A loop flag file that cannot be read: the run-time error report.

struct UnreadableCase {
  const char* name;
  // Makes the loop flag file unreadable; returns a handle to hold meanwhile.
  HANDLE (*spoil)(const PlayerFolder& folder);
  DWORD errorNumber;
  const char* textBeforePlace;
};

HANDLE LeaveMissing(const PlayerFolder&) { return nullptr; }

HANDLE MakeAFolder(const PlayerFolder& folder) {
  CreateDirectoryA(folder.File("ml.dat").c_str(), nullptr);
  return nullptr;
}

HANDLE HoldOpenWithoutSharing(const PlayerFolder& folder) {
  folder.WriteLoopFlag("1");
  return CreateFileA(folder.File("ml.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

const UnreadableCase kUnreadableCases[] = {
    {"Missing", LeaveMissing, ERROR_FILE_NOT_FOUND, "Runtime error   2 at "},
    {"AFolder", MakeAFolder, ERROR_ACCESS_DENIED, "Runtime error   5 at "},
    {"HeldOpenWithoutSharing", HoldOpenWithoutSharing, ERROR_SHARING_VIOLATION, "Runtime error  32 at "},
};

class UnreadableLoopFlag : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableLoopFlag, ShowsTheRuntimeErrorAndEndsWithItsNumberBeforeAnyRequest) {
  const UnreadableCase& c = GetParam();
  PlayerFolder folder(std::string("unreadable ") + c.name);
  folder.WriteSong();
  HANDLE held = c.spoil(folder);

  harness::RunOptions options;
  options.currentDirectory = folder.currentDirectory();
  options.extraEnvironment = {WinmmOverride()};
  options.timeoutMs = 60000;
  harness::RunResult result = harness::RunAndAnswer(folder.player(), options);
  if (held != nullptr && held != INVALID_HANDLE_VALUE) CloseHandle(held);

  ASSERT_TRUE(result.started);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, c.errorNumber);
  ASSERT_EQ(result.boxes.size(), 1u);
  const harness::MessageBoxSeen& box = result.boxes[0];
  EXPECT_EQ(box.caption, "Error");
  EXPECT_FALSE(box.hasIcon);
  size_t prefix = std::strlen(c.textBeforePlace);
  ASSERT_EQ(box.text.size(), prefix + 8) << box.text;
  EXPECT_EQ(box.text.substr(0, prefix), c.textBeforePlace);
  std::string place = box.text.substr(prefix);
  ASSERT_EQ(place.find_first_not_of("0123456789ABCDEF"), std::string::npos) << place;
  // The place of the failed check lies within the loaded image.
  unsigned long offset = std::strtoul(place.c_str(), nullptr, 16);
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, SizeOfImage(folder.player()));

  std::vector<LogLine> log = folder.Log();
  ASSERT_FALSE(log.empty()) << "the stand-in for winmm.dll was not loaded";
  EXPECT_EQ(log[0].kind, "attach");
  EXPECT_EQ(Script(log), "");  // not even the open request
}

INSTANTIATE_TEST_SUITE_P(LoopFlagFile, UnreadableLoopFlag, testing::ValuesIn(kUnreadableCases),
                         [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// --- The player's folder, whatever its file is called.

struct NameCase {
  const char* name;
  const char* playerFileName;
};

const NameCase kNameCases[] = {
    {"AsTheLauncherWritesIt", "Midi.exe"},
    {"Shorter", "m.exe"},
    {"Longer", "Player of the presentation.exe"},
};

class PlayerFileName : public testing::TestWithParam<NameCase> {};

TEST_P(PlayerFileName, FindsTheLoopFlagAndTheSongInItsOwnFolder) {
  const NameCase& c = GetParam();
  PlayerFolder folder(std::string("name ") + c.name, c.playerFileName);
  folder.WriteLoopFlag("1");  // the decoy in the current directory says "0"
  folder.WriteSong();
  folder.WriteStandInControl(StandInControl("successful", 1));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  ASSERT_TRUE(player.WaitForSteps("play", 2)) << Script(folder.Log());
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  EXPECT_EQ(Script(log), "open play notify seek play");
  const LogLine* open = FirstStep(log, "open");
  ASSERT_NE(open, nullptr);
  ExpectOpenRequest(*open, folder);
}

INSTANTIATE_TEST_SUITE_P(AnyName, PlayerFileName, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// --- A song that cannot be opened.

TEST(MissingSong, GoesUnnoticedAndThePlayerIdlesUntilItIsClosed) {
  PlayerFolder folder("missing song");
  folder.WriteLoopFlag("1");
  folder.WriteStandInControl(StandInControl("successful", 3));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  ASSERT_TRUE(player.WaitForSteps("play", 1));
  ASSERT_TRUE(player.WaitForInputIdle());
  EXPECT_FALSE(player.HasEnded(1000));
  EXPECT_FALSE(AnyWindowVisible(player.processId())) << "no message, no window";
  EXPECT_EQ(player.CloseAndWait(), 0u);

  std::vector<LogLine> log = folder.Log();
  ASSERT_EQ(Script(log), "open play");
  const LogLine& open = *FirstStep(log, "open");
  EXPECT_NE(open.Field("result"), "0");
  EXPECT_EQ(open.Field("id"), "0");
  // The identifier the failed open left behind is the one the play goes to.
  EXPECT_EQ(FirstStep(log, "play")->Field("device"), "0");
}

// --- The notification window.

struct ShowCase {
  const char* name;
  int showCommand;  // < 0: the start-up record asks for no show state
};

const ShowCase kShowCases[] = {
    {"NoneAskedFor", -1},
    {"ShowNormal", SW_SHOWNORMAL},
    {"Show", SW_SHOW},
    {"ShowMaximized", SW_SHOWMAXIMIZED},
    {"ShowDefault", SW_SHOWDEFAULT},
};

class ShowState : public testing::TestWithParam<ShowCase> {};

TEST_P(ShowState, NeverMakesTheNotificationWindowVisible) {
  const ShowCase& c = GetParam();
  PlayerFolder folder(std::string("show ") + c.name);
  folder.WriteLoopFlag("1");
  folder.WriteSong();
  folder.WriteStandInControl(StandInControl("successful", 2));

  RunningPlayer player(folder, c.showCommand);
  ASSERT_TRUE(Ready(player, folder));
  HWND window = player.WaitForWindow();
  ASSERT_TRUE(player.WaitForInputIdle());
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_TRUE(player.WaitForSteps("play", 3));  // two rounds later
  EXPECT_FALSE(AnyWindowVisible(player.processId()));

  char title[64] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Win Min");
  LONG style = GetWindowLongA(window, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(style & WS_VISIBLE, 0);
  EXPECT_EQ(player.CloseAndWait(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AskedByTheStartingProcess, ShowState, testing::ValuesIn(kShowCases),
                         [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// --- The close request.

TEST(CloseRequest, EndsALoopingPlayerWithoutStoppingOrClosingTheDevice) {
  PlayerFolder folder("close while looping");
  folder.WriteLoopFlag("1");
  folder.WriteSong();
  folder.WriteStandInControl(StandInControl("successful", 1000, 20));

  RunningPlayer player(folder);
  ASSERT_TRUE(Ready(player, folder));
  ASSERT_TRUE(player.WaitForSteps("notify", 5));
  EXPECT_EQ(player.CloseAndWait(), 0u);

  const std::set<std::string> kAllowed = {"open", "play", "seek", "notify"};
  for (const LogLine& line : folder.Log()) {
    if (line.kind == "attach") continue;
    EXPECT_EQ(kAllowed.count(line.Step()), 1u) << line.Step();
  }
}

}  // namespace
}  // namespace player_test
