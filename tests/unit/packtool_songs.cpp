// Songs in packtool: build tells a song by its content and packages the
// player variant of its format, refuses anything else without writing, and
// show names the song's format and the player a package carries.
#include <gtest/gtest.h>

#include "packtool_test_support.h"

namespace {

using core::SongFormat;
using core::Variant;
using namespace packtool_test;

// Shared by build's refusal and by show's line for a song of unknown format.
const std::string kNotASong = " is not a MIDI, WAV or MP3 song (told by its content, not by its name)";

// Works on a copy; used to cut a song partway through its structure.
Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One field of show's text: its label in a column of 20, then the value.
std::string Line(std::string label, const std::string& value) {
  // The leading "\n  " and trailing "\n" make a find match a whole line. For example, Line("song",
  // "MP3") matches "\n  song" followed by 16 spaces and "MP3\n".
  label.resize(20, ' ');
  return "\n  " + label + value + "\n";
}

// Returns the last length bytes; length must not exceed the file size.
Bytes Tail(const Bytes& file, size_t length) { return Bytes(file.end() - static_cast<ptrdiff_t>(length), file.end()); }

// Each test starts with a 700-byte projector.exe, and the built-in images come from StandInImages.
class PacktoolSongs : public testing::Test {
 protected:
  void SetUp() override { WriteFile(scratch_ / "projector.exe", ProgramBytes(700, 1)); }

  // The song file's name is the caller's, so a wrong ending can be tried. --play once is always
  // given, and more is appended after it.
  Outcome Build(const std::string& songName, const Bytes& song, std::vector<std::string> more = {}) {
    WriteFile(scratch_ / songName, song);
    std::vector<std::string> args = {"build", "--projector", scratch_ / "projector.exe", "--song",
                                     scratch_ / songName, "--play", "once", "-o", scratch_ / "out.exe"};
    args.insert(args.end(), more.begin(), more.end());
    return Packtool(args, images_);
  }

  Outcome Show(bool json) {
    std::vector<std::string> args = {"show", scratch_ / "out.exe"};
    if (json) args.push_back("--json");
    return Packtool(args, images_);
  }

  ScratchFolder scratch_;
  // Passed to every command as its built-in images, including the player for each song format.
  packaging::BuiltInImages images_ = StandInImages();
};

// The content decides, never the name.
TEST_F(PacktoolSongs, BuildPackagesThePlayerOfTheSongsFormat) {
  const struct {
    const char* name;
    const char* fileName;
    Bytes song;
    SongFormat format;
  } kCases[] = {
      {"MIDI", "tune.mid", MidiSong(), SongFormat::kMidi},
      {"MIDI named .mp3", "tune.mp3", MidiSong(), SongFormat::kMidi},
      {"WAV named .mid", "tone.mid", EncodedSong("tone.wav"), SongFormat::kWav},
      {"A-law WAV", "alaw.wav", EncodedSong("alaw.wav"), SongFormat::kWav},
      {"MP3 named .mid", "tone.mid", EncodedSong("tone.mp3"), SongFormat::kMp3},
      {"tagged MP3 without a name's ending", "song", EncodedSong("tagged.mp3"), SongFormat::kMp3},
      // Files no one here wrote, from Debian packages; encoders' unusual MP3s.
      {"ALSA's test sound", "Front_Center.wav", EncodedSong("alsa-front-center.wav"), SongFormat::kWav},
      {"a game's music", "music000.mid", EncodedSong("game-music.mid"), SongFormat::kMidi},
      {"VBR MP3", "vbr.mp3", EncodedSong("vbr.mp3"), SongFormat::kMp3},
      {"MP3 with a large cover picture", "cover.mp3", EncodedSong("cover.mp3"), SongFormat::kMp3},
  };
  // The same out.exe is overwritten on each case, so each check sees only that case's build.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Outcome build = Build(c.fileName, c.song);
    ASSERT_EQ(build.code, 0) << build.err;
    std::string format = core::SongFormatName(c.format);
    EXPECT_EQ(build.out, "wrote " + scratch_ / "out.exe" + " (six-icon variant, song played once, " + format + ")\n");
    Bytes out = ReadFile(scratch_ / "out.exe");
    // The package ends with the player built for the format found in the content, whatever the
    // file's ending.
    EXPECT_TRUE(Tail(out, core::kPlayerImageSize) == StandInPlayer(c.format));
    // The song sits right before the player, unchanged.
    EXPECT_TRUE(Tail(out, core::kPlayerImageSize + c.song.size()) == Joined(c.song, StandInPlayer(c.format)));
  }
}

TEST_F(PacktoolSongs, BuildRefusesAnyOtherFileWithOneLineAndWritesNothing) {
  const struct {
    const char* name;
    const char* fileName;
    Bytes file;
  } kCases[] = {
      {"PNG picture", "cover.mp3", ReadFile(std::string(SOURCE_DIR) + "/docs/icon-slots.png")},
      {"text", "notes.mid", ToBytes("Play this at the start.\n")},
      {"empty", "empty.wav", {}},
      {"Ogg Vorbis", "tone.mp3", EncodedSong("tone.ogg")},
      {"FLAC", "tone.wav", EncodedSong("tone.flac")},
      {"MIDI header cut", "tune.mid", Cut(MidiSong(), 12)},
      {"WAV cut in its format chunk", "tone.wav", Cut(EncodedSong("tone.wav"), 30)},
      {"MP3 cut in its first frame", "tone.mp3", Cut(EncodedSong("tone.mp3"), 120)},
      {"ID3 tag alone", "tagged.mp3", Cut(EncodedSong("tagged.mp3"), 135)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A folder per case, so an out.exe from another case cannot hide a write.
    ScratchFolder scratch;
    WriteFile(scratch / "projector.exe", ProgramBytes(700, 1));
    WriteFile(scratch / c.fileName, c.file);
    // A player of the author's does not make another file a song.
    for (bool givenPlayer : {false, true}) {
      std::vector<std::string> args = {"build", "--projector", scratch / "projector.exe", "--song",
                                       scratch / c.fileName, "--play", "loop", "-o", scratch / "out.exe"};
      // The given player is the MIDI one from StandInPlayer; the song is refused all the same.
      if (givenPlayer) {
        WriteFile(scratch / "player.bin", StandInPlayer());
        args.insert(args.end(), {"--player", scratch / "player.bin"});
      }
      Outcome build = Packtool(args, images_);
      EXPECT_EQ(build.code, packtool::kExitError);
      // The whole of stderr is one line naming the file and the reason; nothing is written to
      // stdout.
      EXPECT_EQ(build.err, "packtool: '" + scratch / c.fileName + "'" + kNotASong + "\n");
      EXPECT_EQ(build.out, "");
      EXPECT_FALSE(FileExists(scratch / "out.exe"));
    }
  }
}

// build's line in the author's words (show keeps the header's numbers); a
// song without --play is played once.
TEST_F(PacktoolSongs, BuildSaysWhatTheAuthorChoseAndPlaysOnceByDefault) {
  WriteFile(scratch_ / "tune.mp3", EncodedSong("tone.mp3"));
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string said;
    // music_mode as stored in the header, read back through show's JSON.
    int musicMode;
  } kCases[] = {
      {"no song", {}, "six-icon variant, no song", core::kMusicNone},
      {"song without --play", {"--song", scratch_ / "tune.mp3"}, "six-icon variant, song played once, MP3", core::kMusicOnce},
      {"--play once", {"--song", scratch_ / "tune.mp3", "--play", "once"}, "six-icon variant, song played once, MP3", core::kMusicOnce},
      {"--play loop", {"--song", scratch_ / "tune.mp3", "--play", "loop"}, "six-icon variant, song played in a loop, MP3",
       core::kMusicLoop},
      {"nine-icon variant", {"--song", scratch_ / "tune.mp3", "--variant", "nine"}, "nine-icon variant, song played once, MP3",
       core::kMusicOnce},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"build", "--projector", scratch_ / "projector.exe", "-o", scratch_ / "out.exe"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome build = Packtool(args, images_);
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.out, "wrote " + scratch_ / "out.exe" + " (" + c.said + ")\n");
    // Show reads the out.exe this case just wrote.
    nlohmann::json report = nlohmann::json::parse(Show(true).out);
    EXPECT_EQ(report["readings"][0]["header"]["music_mode"], c.musicMode);
  }
}

TEST_F(PacktoolSongs, AGivenPlayerTakesThePlaceOfTheBuiltInOne) {
  // A pattern the size of a player image that is none of the built-in players.
  Bytes mine = Pattern(core::kPlayerImageSize, 44);
  WriteFile(scratch_ / "mine.exe", mine);
  Outcome build = Build("tone.mp3", EncodedSong("tone.mp3"), {"--player", scratch_ / "mine.exe"});
  ASSERT_EQ(build.code, 0) << build.err;
  // The build line names the given player by its path after the format.
  EXPECT_NE(build.out.find("song played once, MP3, player '" + scratch_ / "mine.exe" + "'"), std::string::npos) << build.out;
  // The given image is packaged in place of the built-in one, as the file's last bytes.
  EXPECT_TRUE(Tail(ReadFile(scratch_ / "out.exe"), core::kPlayerImageSize) == mine);
}

// One line each in the text; in JSON, the formats by name, null where unknown.
TEST_F(PacktoolSongs, ShowNamesTheSongsFormatAndThePlayerCarried) {
  WriteFile(scratch_ / "midi-player.exe", StandInPlayer(SongFormat::kMidi));
  // Matches no built-in player, so show can tell neither its format nor whether it plays the song.
  WriteFile(scratch_ / "other-player.exe", Pattern(core::kPlayerImageSize, 45));
  const struct {
    const char* name;
    Bytes song;
    std::vector<std::string> options;
    std::string songLine;
    std::string playerLine;
    nlohmann::json music;
  } kCases[] = {
      {"built-in MIDI", MidiSong(), {}, "MIDI", "built-in MIDI player",
       {{"song_format", "MIDI"}, {"player_built_in", true}, {"player_format", "MIDI"}, {"player_plays_song", true}}},
      {"built-in WAV", EncodedSong("tone.wav"), {}, "WAV", "built-in WAV player",
       {{"song_format", "WAV"}, {"player_built_in", true}, {"player_format", "WAV"}, {"player_plays_song", true}}},
      {"built-in MP3", EncodedSong("tagged.mp3"), {}, "MP3", "built-in MP3 player",
       {{"song_format", "MP3"}, {"player_built_in", true}, {"player_format", "MP3"}, {"player_plays_song", true}}},
      // What packtool wrote before it told songs apart: an MP3 and the MIDI player.
      {"MP3 with the MIDI player", EncodedSong("tone.mp3"), {"--player", scratch_ / "midi-player.exe"}, "MP3",
       "built-in MIDI player, which does not play MP3 songs: rebase gives the package the MP3 player",
       {{"song_format", "MP3"}, {"player_built_in", true}, {"player_format", "MIDI"}, {"player_plays_song", false}}},
      {"another player", EncodedSong("tone.wav"), {"--player", scratch_ / "other-player.exe"}, "WAV",
       "another image, none of this packtool's players",
       {{"song_format", "WAV"}, {"player_built_in", false}, {"player_format", nullptr}, {"player_plays_song", nullptr}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The song is named "song", without an ending, so only its content can tell the format.
    ASSERT_EQ(Build("song", c.song, c.options).code, 0);
    Outcome text = Show(false);
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find(Line("song", c.songLine)), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(Line("player", c.playerLine)), std::string::npos) << text.out;
    Outcome json = Show(true);
    ASSERT_EQ(json.code, 0) << json.err;
    // The whole music object must match, including nulls where the player is not known.
    EXPECT_EQ(ParseJson(json.out)["readings"][0]["music"], c.music) << json.out;
  }
}

// Packages packtool did not make: a song of no known format, no music at all.
TEST_F(PacktoolSongs, ShowSaysWhatItCannotTellAndNothingWithoutMusic) {
  // Built with the fixture rather than build, so the song can be 300 filler bytes of no format.
  // musicMode 2 still makes it a package with music.
  fixture::Package package;
  package.header.musicMode = 2;
  package.projector = fixture::Bytes(100, 1);
  package.song = fixture::Bytes(300, 2);
  package.player = fixture::StandInPlayer();
  WriteFile(scratch_ / "out.exe", ToBytes(fixture::BuildPackage(fixture::StandInLauncher(Variant::kSix), package)));
  Outcome text = Show(false);
  EXPECT_NE(text.out.find(Line("song", "unknown: it" + kNotASong)), std::string::npos) << text.out;
  // The player bytes are those of StandInPlayer, which show recognises as the built-in MIDI
  // player.
  EXPECT_NE(text.out.find(Line("player", "built-in MIDI player")), std::string::npos) << text.out;
  nlohmann::json music = ParseJson(Show(true).out)["readings"][0]["music"];
  EXPECT_EQ(music["song_format"], nullptr);
  EXPECT_EQ(music["player_plays_song"], nullptr);

  package.header.musicMode = 0;
  // The same parts with musicMode 0: the package is read as having no music.
  WriteFile(scratch_ / "out.exe", ToBytes(fixture::BuildPackage(fixture::StandInLauncher(Variant::kSix), package)));
  // Neither a song line nor a player line is shown, and music is null in JSON.
  EXPECT_EQ(Show(false).out.find("\n  song    "), std::string::npos);
  EXPECT_EQ(ParseJson(Show(true).out)["readings"][0]["music"], nullptr);
}

}  // namespace
