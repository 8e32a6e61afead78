// packtool build, then show, then extract: every input comes back byte for
// byte, in each music mode and for both launcher variants.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "packtool_test_support.h"
#include "project_version.h"

namespace {

using core::Variant;
using namespace packtool_test;

// play is the --play value; musicMode is the header byte it must yield; loopFlag is the
// one-character content expected in ml.dat.
struct Case {
  const char* name;
  Variant variant;
  const char* play;  // nullptr: no song
  uint8_t musicMode;
  const char* loopFlag;
};

const Case kCases[] = {
    {"SixNoMusic", Variant::kSix, nullptr, 0, nullptr},
    {"SixOnce", Variant::kSix, "once", 1, "0"},
    {"SixLoop", Variant::kSix, "loop", 2, "1"},
    {"NineNoMusic", Variant::kNine, nullptr, 0, nullptr},
    {"NineOnce", Variant::kNine, "once", 1, "0"},
    {"NineLoop", Variant::kNine, "loop", 2, "1"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    launcher_ = StandInLauncher(GetParam().variant);
    WriteFile(scratch_ / "launcher.bin", launcher_);
    WriteFile(scratch_ / "player.bin", player_);
    WriteFile(scratch_ / "projector.exe", projector_);
    WriteFile(scratch_ / "song.mid", song_);
  }

  // No --variant is passed, so the launcher's length decides it. Song, play mode and player are
  // added only for music cases.
  std::vector<std::string> BuildArgs() const {
    std::vector<std::string> args = {"build", "--projector", scratch_ / "projector.exe", "--launcher",
                                     scratch_ / "launcher.bin", "--title", "Round trip", "-o", scratch_ / "out.exe"};
    if (GetParam().play != nullptr) {
      args.insert(args.end(), {"--song", scratch_ / "song.mid", "--play", GetParam().play, "--player",
                               scratch_ / "player.bin"});
    }
    return args;
  }

  ScratchFolder scratch_;
  Bytes launcher_;
  Bytes player_ = StandInPlayer();
  // 1000 bytes, matching the projectorLength the tests expect.
  Bytes projector_ = ProgramBytes(1000, 1);
  Bytes song_ = MidiSong();
};

// packtool writes the very bytes the tests' package builder makes of the
// same fields, which the launcher's tests unpack.
TEST_P(RoundTrip, LaysOutThePackageRightBehindTheLauncher) {
  ASSERT_EQ(Packtool(BuildArgs()).code, 0);
  Bytes out = ReadFile(scratch_ / "out.exe");
  const bool music = GetParam().play != nullptr;
  // The tests' own package builder, given the same fields, must produce the identical file.
  fixture::Package expected;
  expected.variant = GetParam().variant;
  expected.header.musicMode = GetParam().musicMode;
  fixture::SetTitle(&expected, "Round trip");
  expected.projector = std::string(projector_.begin(), projector_.end());
  if (music) {
    expected.song = std::string(song_.begin(), song_.end());
    expected.player = std::string(player_.begin(), player_.end());
  }
  EXPECT_EQ(out, ToBytes(fixture::BuildPackage(std::string(launcher_.begin(), launcher_.end()), expected)));
  // HeaderAt reads the header at the variant's package offset.
  core::PackageHeader header = HeaderAt(out, GetParam().variant);
  EXPECT_EQ(header.musicMode, GetParam().musicMode);
  EXPECT_EQ(header.projectorLength, 1000u);
  EXPECT_EQ(header.songLength, music ? song_.size() : 0u);
  EXPECT_STREQ(header.title, "Round trip");
  // The owner-execute bit must be set on the output.
  struct stat status;
  ASSERT_EQ(stat((scratch_ / "out.exe").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IXUSR, 0u) << "the package is a program";
}

TEST_P(RoundTrip, ShowRecognisesTheLauncherAndCallsThePackageValid) {
  ASSERT_EQ(Packtool(BuildArgs()).code, 0);
  Outcome show = Packtool({"show", scratch_ / "out.exe", "--json", "--launcher", scratch_ / "launcher.bin"});
  EXPECT_EQ(show.code, 0) << show.out << show.err;
  nlohmann::json report = ParseJson(show.out);
  ASSERT_TRUE(report.is_object()) << show.out;
  EXPECT_EQ(report["launcher"]["known"], true);
  EXPECT_EQ(report["launcher"]["variant"], core::VariantName(GetParam().variant));
  // The projector starts right after the 288-byte header. The song starts at p + 1288 (288 +
  // 1000), and the player follows the song.
  const uint64_t p = core::PackageOffset(GetParam().variant);
  nlohmann::json segments = {{{"name", "projector.exe"}, {"offset", p + 288}, {"length", 1000}}};
  if (GetParam().play != nullptr) {
    segments.push_back({{"name", "Midi.mid"}, {"offset", p + 1288}, {"length", song_.size()}});
    segments.push_back({{"name", "Midi.exe"}, {"offset", p + 1288 + song_.size()}, {"length", core::kPlayerImageSize}});
  }
  // The launcher is given and recognised, so exactly one reading of the package is reported.
  ASSERT_EQ(report["readings"].size(), 1u);
  EXPECT_EQ(report["readings"][0]["segments"], segments);
  EXPECT_EQ(report["readings"][0]["breaches"], nlohmann::json::array());
  EXPECT_EQ(report["valid"], true);
}

TEST_P(RoundTrip, ExtractGivesBackEveryInput) {
  ASSERT_EQ(Packtool(BuildArgs()).code, 0);
  Outcome extract = Packtool({"extract", scratch_ / "out.exe", "-d", scratch_ / "unpacked", "--launcher",
                          scratch_ / "launcher.bin"});
  ASSERT_EQ(extract.code, 0) << extract.err;
  EXPECT_EQ(ReadFile(scratch_ / "unpacked/projector.exe"), projector_);
  // Without a song only the projector is extracted.
  if (GetParam().play == nullptr) {
    EXPECT_EQ(ListFolder(scratch_ / "unpacked"), std::vector<std::string>{"projector.exe"});
    return;
  }
  EXPECT_EQ(ListFolder(scratch_ / "unpacked"),
            (std::vector<std::string>{"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}));
  EXPECT_EQ(ReadFile(scratch_ / "unpacked/Midi.mid"), song_);
  EXPECT_EQ(ReadFile(scratch_ / "unpacked/Midi.exe"), player_);
  const char* flag = GetParam().loopFlag;
  // ml.dat holds a single byte: '0' for play once, '1' for loop.
  EXPECT_EQ(ReadFile(scratch_ / "unpacked/ml.dat"), Bytes(flag, flag + 1));
}

// The images built into the tool stand in for --launcher and --player and
// give the same file.
TEST_P(RoundTrip, BuiltInImagesGiveTheSameFileAsTheGivenOnes) {
  // Built-in images are passed to Packtool, so build can omit --launcher and --player.
  packaging::BuiltInImages images = StandInImages();
  ASSERT_EQ(Packtool(BuildArgs()).code, 0);
  std::vector<std::string> args = {"build", "--projector", scratch_ / "projector.exe", "--variant",
                                   core::VariantName(GetParam().variant), "--title", "Round trip",
                                   "-o", scratch_ / "builtin.exe"};
  // --variant picks the built-in launcher, and the built-in MIDI player serves the MIDI song.
  if (GetParam().play != nullptr) args.insert(args.end(), {"--song", scratch_ / "song.mid", "--play", GetParam().play});
  Outcome build = Packtool(args, images);
  ASSERT_EQ(build.code, 0) << build.err;
  // Built-in and given images must yield the same bytes.
  EXPECT_EQ(ReadFile(scratch_ / "builtin.exe"), ReadFile(scratch_ / "out.exe"));

  Outcome show = Packtool({"show", scratch_ / "builtin.exe"}, images);
  EXPECT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find(std::string("launcher: ") + core::VariantLongName(GetParam().variant) +
                          ", ours (built-in image of " PROJECT_VERSION_TEXT ")"),
            std::string::npos)
      << show.out;
}

// Each instantiation is named after its case.
INSTANTIATE_TEST_SUITE_P(Packtool, RoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// ---- Header fields from the options ------------------------------------------

struct PlacementCase {
  // placementMode is 0 centred (the default), 1 keep position, 2 at x,y. maximizeFlag is separate,
  // so it combines with any mode.
  std::vector<std::string> options;
  uint8_t placementMode;
  int32_t x;
  int32_t y;
  uint8_t maximizeFlag;
};

TEST(PacktoolBuild, StoresPlacementAndMaximiseFlag) {
  // The joined --at= form carries a value that begins with a minus sign and checks both ends of
  // the signed 32-bit range.
  const PlacementCase kPlacements[] = {
      {{}, 0, 0, 0, 0},
      {{"--center"}, 0, 0, 0, 0},
      {{"--at", "100,-20"}, 2, 100, -20, 0},
      {{"--at=-2147483648,2147483647"}, 2, INT32_MIN, INT32_MAX, 0},
      {{"--keep-position"}, 1, 0, 0, 0},
      {{"--maximize"}, 0, 0, 0, 1},
      {{"--at", "5,6", "--maximize"}, 2, 5, 6, 1},
  };
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 3));
  WriteFile(scratch / "launcher.bin", StandInLauncher(Variant::kSix));
  for (const PlacementCase& c : kPlacements) {
    std::vector<std::string> args = {"build", "--projector", scratch / "projector.exe", "--launcher",
                                     scratch / "launcher.bin", "-o", scratch / "out.exe"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome build = Packtool(args);
    ASSERT_EQ(build.code, 0) << build.err;
    core::PackageHeader header = HeaderAt(ReadFile(scratch / "out.exe"), Variant::kSix);
    EXPECT_EQ(header.placementMode, c.placementMode) << testing::PrintToString(c.options);
    EXPECT_EQ(header.x, c.x) << testing::PrintToString(c.options);
    EXPECT_EQ(header.y, c.y) << testing::PrintToString(c.options);
    EXPECT_EQ(header.maximizeFlag, c.maximizeFlag) << testing::PrintToString(c.options);
  }
}

// With no --variant, a nine-length launcher places the header at the nine offset.
TEST(PacktoolBuild, TakesTheVariantFromTheLauncherFilesLength) {
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 3));
  WriteFile(scratch / "nine.bin", StandInLauncher(Variant::kNine));
  ASSERT_EQ(Packtool({"build", "--projector", scratch / "projector.exe", "--launcher", scratch / "nine.bin", "-o",
                      scratch / "out.exe"})
                .code,
            0);
  EXPECT_EQ(HeaderAt(ReadFile(scratch / "out.exe"), Variant::kNine).projectorLength, 300u);
}

// The earlier 200000-byte file is replaced, not overwritten in place. The size equals offset + 288
// + 300, and no temporary file is left in the folder.
TEST(PacktoolBuild, ReplacesAnExistingOutputWhole) {
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 3));
  WriteFile(scratch / "launcher.bin", StandInLauncher(Variant::kSix));
  WriteFile(scratch / "out.exe", Pattern(200000, 9));
  ASSERT_EQ(Packtool({"build", "--projector", scratch / "projector.exe", "--launcher", scratch / "launcher.bin",
                      "-o", scratch / "out.exe"})
                .code,
            0);
  EXPECT_EQ(ReadFile(scratch / "out.exe").size(), core::PackageOffset(Variant::kSix) + 288 + 300u);
  EXPECT_EQ(ListFolder(scratch.path()), (std::vector<std::string>{"launcher.bin", "out.exe", "projector.exe"}));
}

// ---- The real images, which the native packtool always embeds ------------------

#ifndef PACKTOOL_BINARY
#error "the tests need the path of the packtool program"
#endif

// Runs the command through the shell; WEXITSTATUS takes the exit code from system's status.
int RunProgram(const std::string& command) { return WEXITSTATUS(system(command.c_str())); }

// Each song gets the real player variant of its format.
TEST(PacktoolEmbeddedImages, BuildsShowsAndExtractsWithTheRealLauncherAndPlayers) {
  // Path of the real six-icon launcher image the program embeds.
  const std::string six = PACKTOOL_EMBEDDED_SIX;
  const struct {
    const char* name;
    Bytes song;
    std::string player;
    const char* shown;
  } kCases[] = {
      {"MIDI", MidiSong(), PACKTOOL_EMBEDDED_MIDI_PLAYER, "built-in MIDI player"},
      {"WAV", EncodedSong("tone.wav"), PACKTOOL_EMBEDDED_WAV_PLAYER, "built-in WAV player"},
      {"MP3", EncodedSong("tagged.mp3"), PACKTOOL_EMBEDDED_MP3_PLAYER, "built-in MP3 player"},
  };
  const std::string tool = PACKTOOL_BINARY;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    WriteFile(scratch / "projector.exe", ProgramBytes(3000, 4));
    WriteFile(scratch / "song", c.song);
    // No --launcher, --variant or --player is given, so the built-in six launcher and the player
    // for the song's format are used.
    ASSERT_EQ(RunProgram(tool + " build --projector " + (scratch / "projector.exe") + " --song " +
                         (scratch / "song") + " --play once -o " + (scratch / "out.exe") + " >/dev/null"),
              0);
    Bytes out = ReadFile(scratch / "out.exe");
    Bytes launcher = ReadFile(six);
    ASSERT_GT(out.size(), launcher.size());
    // The output must begin with the real launcher image byte for byte.
    EXPECT_TRUE(std::equal(launcher.begin(), launcher.end(), out.begin()));

    EXPECT_EQ(RunProgram(tool + " show " + (scratch / "out.exe") + " >" + (scratch / "show.txt")), 0);
    Bytes text = ReadFile(scratch / "show.txt");
    EXPECT_NE(std::string(text.begin(), text.end()).find(c.shown), std::string::npos);
    EXPECT_EQ(RunProgram(tool + " show " + (scratch / "out.exe") + " --json >" + (scratch / "show.json")), 0);
    Bytes json = ReadFile(scratch / "show.json");
    nlohmann::json report = ParseJson(std::string(json.begin(), json.end()));
    EXPECT_EQ(report["launcher"]["origin"], "built-in image of " PROJECT_VERSION_TEXT);
    EXPECT_EQ(report["readings"][0]["music"]["song_format"], c.name);
    EXPECT_EQ(report["readings"][0]["music"]["player_format"], c.name);

    ASSERT_EQ(RunProgram(tool + " extract " + (scratch / "out.exe") + " -d " + (scratch / "x") + " >/dev/null"), 0);
    EXPECT_EQ(ReadFile(scratch / "x/projector.exe"), ProgramBytes(3000, 4));
    // The song is extracted as Midi.mid whatever its format.
    EXPECT_EQ(ReadFile(scratch / "x/Midi.mid"), c.song);
    EXPECT_EQ(ReadFile(scratch / "x/Midi.exe"), ReadFile(c.player));
    // --play once stores '0' as the loop flag.
    EXPECT_EQ(ReadFile(scratch / "x/ml.dat"), Bytes{'0'});
  }
}

}  // namespace
