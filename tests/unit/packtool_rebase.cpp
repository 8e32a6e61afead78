// packtool rebase: a package made with another launcher image moves onto the
// built-in one (or a given one) with its header and segments unchanged; the
// player is replaced unless kept; invalid input writes nothing; a signature
// does not survive and the tool says so.
#include <gtest/gtest.h>

#include "signing_fixture.h"

namespace {

using core::Variant;
using namespace packtool_test;

// Offsets where the package starts behind each variant's launcher image; the text forms match
// offsets quoted in error messages.
const size_t kSixOffset = core::PackageOffset(Variant::kSix);
const size_t kNineOffset = core::PackageOffset(Variant::kNine);
const std::string kSixText = std::to_string(kSixOffset);
const std::string kNineText = std::to_string(kNineOffset);

// Each test gets its own scratch folder, plus fixture launchers and a player that stand in as the
// tool's built-in images through images_.
class PacktoolRebase : public testing::Test {
 protected:
  // The spans point into the fixture's own byte members, which are declared before images_ and so
  // already filled here. Only the MIDI player slot is set; other song formats have no built-in
  // player unless a test fills them.
  PacktoolRebase() {
    images_.six = {six_.data(), six_.size()};
    images_.nine = {nine_.data(), nine_.size()};
    images_.player(core::SongFormat::kMidi) = {player_.data(), player_.size()};
  }

  // Each call rewrites in.exe and targets the same out_, so a later call replaces the earlier
  // output. Extra options go after the fixed "rebase IN -o OUT" arguments.
  Outcome Rebase(const Bytes& in, std::vector<std::string> options = {}) {
    WriteFile(scratch_ / "in.exe", in);
    std::vector<std::string> args = {"rebase", scratch_ / "in.exe", "-o", out_};
    args.insert(args.end(), options.begin(), options.end());
    return Packtool(args, images_);
  }

  const Bytes& Launcher(Variant variant) const { return variant == Variant::kSix ? six_ : nine_; }

  // scratch_ must stay declared before out_, because out_ is built from scratch_'s path and
  // members initialise in declaration order.
  ScratchFolder scratch_;
  std::string out_ = scratch_ / "out.exe";
  // The two built-in launchers use arguments different from the foreign ones the tests build, so
  // their bytes differ while their lengths still match the variant.
  Bytes six_ = PeLauncher(Variant::kSix, 1700000000, 61);
  Bytes nine_ = PeLauncher(Variant::kNine, 1700000001, 91);
  Bytes player_ = StandInPlayer();
  // A player-sized block whose bytes differ from player_, so a kept old player can be told apart
  // from a replaced one.
  Bytes oldPlayer_ = Pattern(core::kPlayerImageSize, 99);
  packaging::BuiltInImages images_;
};

// Copies everything from byte from to the end. It is used to compare the package part of files
// whose launchers differ.
Bytes Tail(const Bytes& file, size_t from) { return Bytes(file.begin() + from, file.end()); }

// The case's from value is the variant of the foreign launcher in the input. options may ask for
// another variant, and to is the variant the output must carry.
struct MoveCase {
  const char* name;
  Variant from;
  std::vector<std::string> options;
  Variant to;
};

// A foreign launcher image of the right length: another build, another program.
TEST_F(PacktoolRebase, MovesAForeignPackageOntoTheBuiltInLauncher) {
  const MoveCase kCases[] = {
      {"six stays six", Variant::kSix, {}, Variant::kSix},
      {"nine stays nine", Variant::kNine, {}, Variant::kNine},
      {"six to nine", Variant::kSix, {"--variant", "nine"}, Variant::kNine},
      {"nine to six", Variant::kNine, {"--variant", "six"}, Variant::kSix},
  };
  for (const MoveCase& c : kCases) {
    // Same length as the built-in image of c.from, but different bytes, so the tool must report
    // the launcher as foreign.
    Bytes foreign = PeLauncher(c.from, 1500000000, 7);
    Bytes in = PackageOf(foreign, MusicHeader(0, 1000, 0), player_);
    Outcome rebase = Rebase(in, c.options);
    ASSERT_EQ(rebase.code, 0) << c.name << rebase.err;
    EXPECT_NE(rebase.out.find("launcher foreign"), std::string::npos) << c.name << rebase.out;
    Bytes out = ReadFile(out_);
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + core::PackageOffset(c.to)) == Launcher(c.to)) << c.name;
    // Everything after the launcher is copied unchanged. When the variant changes, the whole
    // package shifts by the difference of the two offsets.
    EXPECT_TRUE(Tail(out, core::PackageOffset(c.to)) == Tail(in, core::PackageOffset(c.from))) << c.name;

    // show must now recognise the new launcher as one of the built-in images.
    Outcome show = Packtool({"show", out_}, images_);
    EXPECT_EQ(show.code, 0) << c.name << show.out;
    EXPECT_NE(show.out.find(std::string("launcher: ") + core::VariantLongName(c.to) + ", ours"),
              std::string::npos)
        << c.name << show.out;
  }
}

TEST_F(PacktoolRebase, ReplacesThePlayerUnlessToldToKeepIt) {
  // A player file given on the command line, with bytes distinct from both player_ and oldPlayer_.
  Bytes given = Pattern(core::kPlayerImageSize, 55);
  WriteFile(scratch_ / "player.exe", given);
  Bytes song = MidiSong();
  Bytes in = PackageOf(PeLauncher(Variant::kSix, 1500000000, 7), MusicHeader(2, 1000, song.size()), oldPlayer_, song);
  // The player follows the 288-byte header, the 1000-byte projector and the song. For a
  // six-variant package this is kSixOffset + 288 + 1000 + song.size().
  const size_t playerAt = kSixOffset + 288 + 1000 + song.size();
  struct {
    const char* name;
    std::vector<std::string> options;
    const Bytes* player;
  } kCases[] = {
      {"built-in", {}, &player_},
      {"--player", {"--player", scratch_ / "player.exe"}, &given},
      {"--keep-player", {"--keep-player"}, &oldPlayer_},
  };
  for (const auto& c : kCases) {
    Outcome rebase = Rebase(in, c.options);
    ASSERT_EQ(rebase.code, 0) << c.name << rebase.err;
    Bytes out = ReadFile(out_);
    // Player images have a fixed size, so swapping one never changes the file length.
    ASSERT_EQ(out.size(), in.size()) << c.name;
    EXPECT_TRUE(Tail(out, playerAt) == *c.player) << c.name;
    // Header, projector and song bytes stay as they were; only the player is swapped.
    EXPECT_TRUE(Bytes(out.begin() + kSixOffset, out.begin() + playerAt) == Bytes(in.begin() + kSixOffset, in.begin() + playerAt))
        << c.name;
  }
}

// An old package's player gives way to the current variant for its song,
// whatever player it carried: a package that played nothing gets its music.
TEST_F(PacktoolRebase, GivesThePlayerVariantOfTheSongsFormat) {
  for (core::SongFormat format : core::kSongFormats) images_.player(format) = StandInImages().player(format);
  const struct {
    const char* name;
    Bytes song;
    core::SongFormat format;
  } kCases[] = {
      {"MIDI", MidiSong(), core::SongFormat::kMidi},
      {"WAV", EncodedSong("tone.wav"), core::SongFormat::kWav},
      {"MP3", EncodedSong("tone.mp3"), core::SongFormat::kMp3},
  };
  for (const auto& c : kCases) {
    Bytes in = PackageOf(six_, MusicHeader(2, 1000, c.song.size()), StandInPlayer(), c.song);
    Outcome rebase = Rebase(in);
    ASSERT_EQ(rebase.code, 0) << c.name << rebase.err;
    EXPECT_NE(rebase.out.find(std::string("player image built-in ") + c.name + " player for its " + c.name + " song"),
              std::string::npos)
        << rebase.out;
    Bytes out = ReadFile(out_);
    ASSERT_EQ(out.size(), in.size()) << c.name;
    // The player is the last kPlayerImageSize bytes of the package.
    EXPECT_TRUE(Tail(out, out.size() - core::kPlayerImageSize) == StandInPlayer(c.format)) << c.name;
  }
}

// No built-in player plays a song of another kind: the author keeps the
// old player or gives one, and nothing is written meanwhile.
TEST_F(PacktoolRebase, RefusesToChooseAPlayerForASongOfNoKnownFormat) {
  // The header claims a 600-byte song in music mode 1, but the song bytes here belong to no
  // recognised format.
  Bytes in = PackageOf(six_, MusicHeader(1, 1000, 600), oldPlayer_);
  Outcome refused = Rebase(in);
  EXPECT_EQ(refused.code, packtool::kExitError);
  EXPECT_EQ(refused.err, "packtool: the song in '" + scratch_ / "in.exe" +
                             "' is not a MIDI, WAV or MP3 song (told by its content, not by its name), so no built-in "
                             "player plays it; keep its player with --keep-player or give one with --player FILE\n");
  // A refused rebase must leave no output behind.
  EXPECT_FALSE(FileExists(out_));
  Outcome kept = Rebase(in, {"--keep-player"});
  ASSERT_EQ(kept.code, 0) << kept.err;
  // With --keep-player the package after the launcher is copied byte for byte.
  EXPECT_TRUE(Tail(ReadFile(out_), kSixOffset) == Tail(in, kSixOffset));
}

TEST_F(PacktoolRebase, TakesAGivenLauncherFile) {
  // A nine-length launcher file: its length alone makes the output a nine-icon package.
  Bytes mine = PeLauncher(Variant::kNine, 1600000000, 33);
  WriteFile(scratch_ / "base.exe", mine);
  Bytes in = PackageOf(six_, MusicHeader(0, 1000, 0), player_);
  Outcome rebase = Rebase(in, {"--launcher", scratch_ / "base.exe"});
  ASSERT_EQ(rebase.code, 0) << rebase.err;
  Bytes out = ReadFile(out_);
  EXPECT_TRUE(Bytes(out.begin(), out.begin() + kNineOffset) == mine);
  // The package moves from the six offset of the input to the nine offset of the given launcher.
  EXPECT_TRUE(Tail(out, kNineOffset) == Tail(in, kSixOffset));

  // Asking for six while giving a nine-length launcher is refused, and the error quotes the size a
  // six-icon launcher must have.
  Outcome mismatch = Rebase(in, {"--launcher", scratch_ / "base.exe", "--variant", "six"});
  EXPECT_EQ(mismatch.code, packtool::kExitError);
  EXPECT_NE(mismatch.err.find("a launcher image of the six-icon variant is " + kSixText + " bytes"), std::string::npos)
      << mismatch.err;
}

struct RefusedCase {
  const char* name;
  Bytes in;
  std::vector<std::string> options;
  std::string message;
};

TEST_F(PacktoolRebase, RefusesInvalidInputAndWritesNothing) {
  Bytes foreign = PeLauncher(Variant::kSix, 1500000000, 7);
  // Cutting 10 bytes makes the player image run past the end. The error then reports what went
  // wrong at each variant's offset.
  Bytes cut = PackageOf(foreign, MusicHeader(1, 1000, 500), player_);
  cut.resize(cut.size() - 10);
  // Music mode 1 with a song length of 0 is rejected.
  Bytes zeroSong = PackageOf(six_, MusicHeader(1, 1000, 0), player_);
  Bytes tableInside = PackageOf(six_, MusicHeader(0, 1000, 0), player_);
  // The signature is appended first; its certificate-table entry is then pointed 500 bytes into
  // the package, inside the segments.
  Sign(&tableInside, 64);
  SetSecurityEntry(&tableInside, kSixOffset + 500, 64);
  const RefusedCase kCases[] = {
      {"cut inside the player", cut, {},
       "holds no valid package: at offset " + kSixText +
           " (six-icon variant): the player image runs past the end of the file; at offset " + kNineText +
           " (nine-icon variant): "},
      {"song length 0", zeroSong, {}, "at offset " + kSixText + " (six-icon variant): the song length is 0"},
      {"table inside the package", tableInside, {}, "the certificate table of the signature starts inside the package"},
      {"launcher alone", six_, {}, "the 288-byte package header is not complete"},
      {"both players", PackageOf(six_, MusicHeader(0, 1000, 0), player_), {"--keep-player", "--player", "p"},
       "rebase takes --player FILE or --keep-player, not both"},
  };
  for (const RefusedCase& c : kCases) {
    Outcome rebase = Rebase(c.in, c.options);
    EXPECT_EQ(rebase.code, packtool::kExitError) << c.name;
    EXPECT_NE(rebase.err.find(c.message), std::string::npos) << c.name << "\n" << rebase.err;
    // Only the input remains: refusals leave neither an output nor any other file in the folder.
    EXPECT_EQ(ListFolder(scratch_.path()), std::vector<std::string>{"in.exe"}) << c.name;
  }
}

TEST_F(PacktoolRebase, DropsASignatureAndSaysSo) {
  Bytes song = MidiSong();
  Bytes unsignedIn = PackageOf(PeLauncher(Variant::kSix, 1500000000, 7), MusicHeader(2, 1000, song.size()), oldPlayer_,
                               song);
  Bytes signedIn = unsignedIn;
  // Sign reports the padding it added, which the message must quote.
  const std::string padding = std::to_string(Sign(&signedIn, 1520).padding);
  // The unsigned package's rebase is the reference the signed one must equal.
  ASSERT_EQ(Rebase(unsignedIn).code, 0);
  Bytes fromUnsigned = ReadFile(out_);

  Outcome rebase = Rebase(signedIn);
  ASSERT_EQ(rebase.code, 0) << rebase.err;
  EXPECT_NE(rebase.out.find("dropped the signature of '" + scratch_ / "in.exe" +
                            "' (certificate table of 1520 bytes and " + padding + " bytes of padding); sign " + out_ +
                            " again"),
            std::string::npos)
      << rebase.out;
  // Dropping the certificate table and its padding gives exactly the same bytes as rebasing the
  // unsigned package.
  EXPECT_TRUE(ReadFile(out_) == fromUnsigned);
}

TEST_F(PacktoolRebase, LeavesOutBytesAfterTheSegmentsAndSaysSo) {
  Bytes in = PackageOf(six_, MusicHeader(0, 1000, 0), player_);
  size_t end = in.size();
  // Forty 'z' bytes follow the last segment.
  in.resize(end + 40, 'z');
  Outcome rebase = Rebase(in);
  ASSERT_EQ(rebase.code, 0) << rebase.err;
  EXPECT_NE(rebase.out.find("left out the 40 bytes after the segments"), std::string::npos) << rebase.out;
  // The output stops where the segments end.
  EXPECT_EQ(ReadFile(out_).size(), end);
}

// Not even a package that could be rebased is written over itself: the
// author keeps the file rebase read.
TEST_F(PacktoolRebase, NeverWritesOverItsInput) {
  Bytes in = PackageOf(PeLauncher(Variant::kSix, 1500000000, 7), MusicHeader(0, 1000, 0), player_);
  WriteFile(scratch_ / "in.exe", in);
  // Packtool is called directly because Rebase always writes to out_.
  Outcome rebase = Packtool({"rebase", scratch_ / "in.exe", "-o", scratch_ / "in.exe"}, images_);
  EXPECT_EQ(rebase.code, packtool::kExitError);
  EXPECT_NE(rebase.err.find("the output '" + scratch_ / "in.exe" + "' is the packaged file"), std::string::npos)
      << rebase.err;
  // The refused input is left byte for byte as it was.
  EXPECT_TRUE(ReadFile(scratch_ / "in.exe") == in);
}

}  // namespace
