// Bad input of every kind: one line on stderr, a non-zero exit code, and the
// folder exactly as it was, with no output and no temporary file left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "hostile_inputs.h"
#include "packtool_test_support.h"
#include "windows_names.h"

namespace {

using core::Variant;
using namespace packtool_test;

// One failing run of packtool: the arguments to give it and a piece of the single stderr line it
// must print. Every row is checked against the same fixture files, so each file a row names with
// '@' has to be made in SetUp.
struct BadInput {
  // Used as the test's name through the generator passed to INSTANTIATE_TEST_SUITE_P and by
  // PrintTo, so it must be a valid gtest name and unique among the rows.
  const char* name;
  std::vector<std::string> args;  // "@x" stands for the file x in the scratch folder
  std::string message;            // a part of the one line expected
};

// Decimal text of a byte count, so the expected messages follow the core constants rather than
// fixed numbers.
std::string Length(uint64_t bytes) { return std::to_string(bytes); }
// The expected length messages are built from these three, so a change to a variant's package
// offset or the player image size changes the expected text with it.
const std::string kSix = Length(core::PackageOffset(Variant::kSix));
const std::string kNine = Length(core::PackageOffset(Variant::kNine));
const std::string kPlayer = Length(core::kPlayerImageSize);

// Concatenates text the given number of times; zero or a negative count gives an empty string. The
// product-name row repeats "é" 256 times: one past the 255 its message allows, counted in
// characters rather than bytes.
std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// The rows run through the same test body. Expand turns every '@' in both args and message into
// the scratch path plus '/', so a message can quote paths exactly as the tool prints them. Rows
// that name the same file twice, or a hard link of it, check that an output is refused when it is
// an input or another output.
const BadInput kBadInputs[] = {
    {"UnknownCommand", {"pack"}, "unknown command 'pack'"},
    {"UnknownOption", {"build", "--projector", "@projector.exe", "--fast", "-o", "@out.exe"}, "unknown option --fast"},
    {"OptionTwice", {"build", "--projector", "@projector.exe", "--title", "a", "--title", "b", "-o", "@out.exe"},
     "--title is given twice"},
    {"OptionWithoutValue", {"build", "--projector", "@projector.exe", "-o"}, "-o needs a value"},
    {"NoProjector", {"build", "--launcher", "@six.bin", "-o", "@out.exe"}, "build needs --projector FILE"},
    {"NoOutput", {"build", "--projector", "@projector.exe", "--launcher", "@six.bin"}, "build needs -o OUT"},
    {"MissingProjector", {"build", "--projector", "@absent.exe", "--launcher", "@six.bin", "-o", "@out.exe"},
     "cannot open '@absent.exe': No such file or directory"},
    {"ProjectorIsAFolder", {"build", "--projector", "@folder", "--launcher", "@six.bin", "-o", "@out.exe"},
     "'@folder' is a folder, not a file"},
    {"EmptyProjector", {"build", "--projector", "@empty.bin", "--launcher", "@six.bin", "-o", "@out.exe"},
     "'@empty.bin' is empty; a projector needs at least 1 byte"},
    {"ProjectorOf2GiB", {"build", "--projector", "@huge.bin", "--launcher", "@six.bin", "-o", "@out.exe"},
     "'@huge.bin' is 2147483648 bytes; the launcher reads a projector of at most 2147483647 bytes"},
    {"LauncherOfNoVariantsLength", {"build", "--projector", "@projector.exe", "--launcher", "@player.bin", "-o", "@out.exe"},
     "'@player.bin' is " + kPlayer + " bytes; a launcher image is " + kSix + " (six-icon variant) or " + kNine +
         " (nine-icon variant) bytes"},
    {"LauncherOfTheOtherVariant",
     {"build", "--projector", "@projector.exe", "--launcher", "@nine.bin", "--variant", "six", "-o", "@out.exe"},
     "'@nine.bin' is " + kNine + " bytes; a launcher image of the six-icon variant is " + kSix + " bytes"},
    {"UnknownVariant", {"build", "--projector", "@projector.exe", "--variant", "ten", "-o", "@out.exe"},
     "--variant must be six or nine, not 'ten'"},
    {"NoBuiltInLauncher", {"build", "--projector", "@projector.exe", "-o", "@out.exe"},
     "this packtool carries no launcher image of the six-icon variant; give one with --launcher FILE"},
    {"PlayerOneByteShort",
     {"build", "--projector", "@projector.exe", "--song", "@song.mid", "--play", "once", "--player", "@short-player.bin",
      "--launcher", "@six.bin", "-o", "@out.exe"},
     "'@short-player.bin' is " + Length(core::kPlayerImageSize - 1) + " bytes; a player image is exactly " + kPlayer +
         " bytes"},
    {"NoBuiltInPlayer",
     {"build", "--projector", "@projector.exe", "--song", "@song.mid", "--play", "loop", "--launcher", "@six.bin", "-o",
      "@out.exe"},
     "this packtool carries no MIDI player image; give one with --player FILE"},
    {"PlayWithoutSong", {"build", "--projector", "@projector.exe", "--play", "once", "-o", "@out.exe"},
     "--play needs a --song"},
    {"PlayTwice", {"build", "--projector", "@projector.exe", "--song", "@song.mid", "--play", "twice", "-o", "@out.exe"},
     "--play must be once or loop, not 'twice'"},
    {"PlayerWithoutSong", {"build", "--projector", "@projector.exe", "--player", "@player.bin", "-o", "@out.exe"},
     "--player is used only with a --song"},
    {"MissingSong",
     {"build", "--projector", "@projector.exe", "--song", "@absent.mid", "--play", "once", "--player", "@player.bin",
      "--launcher", "@six.bin", "-o", "@out.exe"},
     "cannot open '@absent.mid'"},
    {"EmptySong",
     {"build", "--projector", "@projector.exe", "--song", "@empty.bin", "--play", "once", "--player", "@player.bin",
      "--launcher", "@six.bin", "-o", "@out.exe"},
     "'@empty.bin' is not a MIDI, WAV or MP3 song (told by its content, not by its name)"},
    {"PositionWithoutComma", {"build", "--projector", "@projector.exe", "--at", "100", "-o", "@out.exe"},
     "--at needs X,Y as two whole numbers"},
    {"PositionNotANumber", {"build", "--projector", "@projector.exe", "--at", "1,y", "-o", "@out.exe"},
     "--at needs X,Y as two whole numbers"},
    {"PositionPast32Bits", {"build", "--projector", "@projector.exe", "--at", "2147483648,0", "-o", "@out.exe"},
     "--at needs X,Y as two whole numbers"},
    {"TwoPlacements", {"build", "--projector", "@projector.exe", "--center", "--keep-position", "-o", "@out.exe"},
     "give only one of --center, --at and --keep-position"},
    {"UnsupportedCodePage", {"build", "--projector", "@projector.exe", "--codepage", "437", "-o", "@out.exe"},
     "code page '437' is not supported; use one of 1250, 1251, 1252"},
    {"VersionOfFiveNumbers", {"build", "--projector", "@projector.exe", "--version", "1.2.3.4.5", "-o", "@out.exe"},
     "the version '1.2.3.4.5' is not one to four whole numbers from 0 to 65535 with dots between them"},
    {"VersionPast16Bits", {"build", "--projector", "@projector.exe", "--version", "1.65536", "-o", "@out.exe"},
     "the version '1.65536' is not one to four whole numbers"},
    {"ProductNameOf256Characters",
     {"build", "--projector", "@projector.exe", "--product-name", Repeated("é", 256), "-o", "@out.exe"},
     "the product name has 256 characters; at most 255 fit"},
    {"CopyrightNotUtf8", {"build", "--projector", "@projector.exe", "--copyright", "\xA9 2024", "-o", "@out.exe"},
     "the copyright is not valid UTF-8"},
    {"VersionForANonProgram",
     {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "--company", "Acme", "-o", "@out.exe"},
     "the launcher image '@six.bin' is no launcher packtool can give version information: no PE header"},
    {"OutputFolderMissing", {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@absent/out.exe"},
     "cannot create '@absent/out.exe': No such file or directory"},
    {"OutputIsAFolder", {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@folder"},
     "cannot write '@folder'"},
    {"FailedBuildKeepsTheOldOutput", {"build", "--projector", "@empty.bin", "--launcher", "@six.bin", "-o", "@existing.exe"},
     "is empty"},
    {"ShowMissingFile", {"show", "@absent.exe"}, "cannot open '@absent.exe'"},
    {"ShowNoFile", {"show", "--json"}, "show needs a FILE"},
    {"ShowTwoFiles", {"show", "@package.exe", "@cut.exe"}, "show takes one FILE, not also '@cut.exe'"},
    {"ShowAFolder", {"show", "@folder"}, "is a folder, not a file"},
    {"ExtractCutPackage", {"extract", "@cut.exe", "-d", "@unpacked", "--launcher", "@six.bin"},
     "'@cut.exe' holds no valid package: the player image runs past the end of the file"},
    {"ExtractNoise", {"extract", "@noise.bin", "-d", "@unpacked", "--variant", "six"}, "holds no valid package"},
    {"ExtractUnknownLauncher", {"extract", "@package.exe", "-d", "@unpacked"},
     "starts with no known launcher image; give --variant six|nine or --launcher FILE"},
    {"ExtractWithoutFolder", {"extract", "@package.exe", "--launcher", "@six.bin"}, "extract needs -d DIR or --icon OUT.ico"},
    {"ExtractIntoAFile", {"extract", "@package.exe", "-d", "@existing.exe", "--launcher", "@six.bin"},
     "cannot create the folder '@existing.exe': a file of that name exists"},
    // An output is never written over an input: the same file by any path,
    // a hard link included; nor over another output.
    {"BuildOverTheProjector", {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@projector.exe"},
     "the output '@projector.exe' is the projector '@projector.exe' (the same file): choose another output"},
    {"BuildOverAHardLinkOfTheProjector",
     {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@projector-link.exe"},
     "the output '@projector-link.exe' is the projector '@projector.exe' (the same file)"},
    {"BuildOverTheProjectorSpelledOtherwise",
     {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@./projector.exe"},
     "is the projector '@projector.exe'"},
    {"BuildOverTheSong",
     {"build", "--projector", "@projector.exe", "--song", "@song.mid", "--play", "once", "--player", "@player.bin",
      "--launcher", "@six.bin", "-o", "@song.mid"},
     "is the song '@song.mid'"},
    {"BuildOverTheLauncher", {"build", "--projector", "@projector.exe", "--launcher", "@six.bin", "-o", "@six.bin"},
     "is the launcher image '@six.bin'"},
    {"ExtractTheIconOverThePackage", {"extract", "@iconic.exe", "--icon", "@iconic.exe"},
     "the output '@iconic.exe' is the packaged file '@iconic.exe'"},
    {"ExtractIntoThePackagesOwnFolder", {"extract", "@same/projector.exe", "-d", "@same", "--launcher", "@six.bin"},
     "the output '@same/projector.exe' is the packaged file '@same/projector.exe'"},
    {"ExtractTheIconOverAnExtractedFile", {"extract", "@iconic.exe", "-d", "@unpacked", "--icon", "@unpacked/Midi.exe", "--launcher", "@iconic.bin"},
     "the outputs '@unpacked/Midi.exe' and '@unpacked/Midi.exe' are the same file"},
    {"RebaseOverAHardLinkOfItsInput", {"rebase", "@package.exe", "-o", "@package-link.exe"},
     "the output '@package-link.exe' is the packaged file '@package.exe'"},
    // Extract writes every file or none: an .ico that cannot be made takes
    // the files and the folder made for them along.
    {"ExtractWithAnIconThatCannotBeWritten", {"extract", "@iconic.exe", "-d", "@fresh", "--icon", "@absent/icon.ico", "--launcher", "@iconic.bin"},
     "cannot create '@absent/icon.ico'"},
    {"ExtractIntoAMissingParent", {"extract", "@package.exe", "-d", "@absent/unpacked", "--launcher", "@six.bin"},
     "cannot create the folder '@absent/unpacked'"},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Rewrites every '@' anywhere in text, not only at the start, so no argument can hold a literal
// '@'. Example: "@./projector.exe" becomes "<scratch>/./projector.exe", the same file spelled
// another way, and "@absent/out.exe" becomes a path whose parent folder does not exist.
std::string Expand(const std::string& text, const ScratchFolder& scratch) {
  std::string expanded;
  for (char c : text) expanded += c == '@' ? scratch.path() + "/" : std::string(1, c);
  return expanded;
}

// gtest makes a new fixture for each row, so every row starts from a fresh ScratchFolder holding
// the same set of files and no leftovers from another row.
class PacktoolBadInput : public testing::TestWithParam<BadInput> {
 protected:
  // Makes each file and folder the rows refer to. The ASSERTs stop a row before it runs if its
  // setup cannot be made, so a setup failure is not taken for the error under test.
  void SetUp() override {
    WriteFile(scratch_ / "projector.exe", ProgramBytes(300, 1));
    WriteFile(scratch_ / "song.mid", MidiSong());
    // Zero bytes: the empty projector in EmptyProjector, and in EmptySong a song whose content is
    // no known format.
    WriteFile(scratch_ / "empty.bin", {});
    WriteFile(scratch_ / "six.bin", StandInLauncher(Variant::kSix));
    WriteFile(scratch_ / "nine.bin", StandInLauncher(Variant::kNine));
    WriteFile(scratch_ / "player.bin", StandInPlayer());
    // Exactly one byte under kPlayerImageSize, for the PlayerOneByteShort row.
    WriteFile(scratch_ / "short-player.bin", Pattern(core::kPlayerImageSize - 1, 3));
    // Its bytes are read before and after each run; FailedBuildKeepsTheOldOutput and
    // ExtractIntoAFile must leave it as it was.
    WriteFile(scratch_ / "existing.exe", Pattern(64, 4));
    // 70000 bytes that ExtractNoise expects to hold no valid package.
    WriteFile(scratch_ / "noise.bin", Pattern(70000, 5));
    WriteFile(scratch_ / "huge.bin", {});
    // truncate grows the empty file to 2147483648 bytes, whose added part reads as zero bytes
    // without being written. That is one past the 2147483647 the ProjectorOf2GiB message gives as
    // the limit.
    ASSERT_EQ(truncate((scratch_ / "huge.bin").c_str(), 2147483648), 0);
    ASSERT_EQ(mkdir((scratch_ / "folder").c_str(), 0755), 0);
    // Builds a package with packtool itself; cut.exe, the hard link and same/projector.exe are all
    // made from this output.
    ASSERT_EQ(Packtool({"build", "--projector", scratch_ / "projector.exe", "--song", scratch_ / "song.mid", "--play",
                        "once", "--player", scratch_ / "player.bin", "--launcher", scratch_ / "six.bin", "-o",
                        scratch_ / "package.exe"})
                  .code,
              0);
    Bytes package = ReadFile(scratch_ / "package.exe");
    // The package minus its final byte; ExtractCutPackage expects this to read as a player image
    // that runs past the end of the file.
    WriteFile(scratch_ / "cut.exe", Bytes(package.begin(), package.end() - 1));
    // A hard link shares its file with projector.exe under another name, so the same-file check
    // must compare the files, not the names.
    ASSERT_EQ(link((scratch_ / "projector.exe").c_str(), (scratch_ / "projector-link.exe").c_str()), 0);
    ASSERT_EQ(link((scratch_ / "package.exe").c_str(), (scratch_ / "package-link.exe").c_str()), 0);
    ASSERT_EQ(mkdir((scratch_ / "same").c_str(), 0755), 0);
    // A copy of the package inside "same", so extracting it into "same" would write projector.exe
    // over the very file being read.
    WriteFile(scratch_ / "same/projector.exe", package);
    // A launcher with an icon group, for extract --icon; its package has music.
    WriteFile(scratch_ / "iconic.bin", hostile::LauncherOfManyIcons(3, 16, core::PackageOffset(Variant::kNine)));
    // iconic.exe is what the --icon rows extract; its files include the Midi.exe that one row
    // names as the .ico output.
    ASSERT_EQ(Packtool({"build", "--projector", scratch_ / "projector.exe", "--song", scratch_ / "song.mid", "--play",
                        "loop", "--player", scratch_ / "player.bin", "--launcher", scratch_ / "iconic.bin", "-o",
                        scratch_ / "iconic.exe"})
                  .code,
              0);
  }

  // Every path in the rows resolves under this folder.
  ScratchFolder scratch_;
};

// Every row must exit with kExitError, write nothing on stdout, and print exactly one line that
// starts with "packtool: " and holds the expanded message. It must also leave the scratch listing
// and existing.exe unchanged.
TEST_P(PacktoolBadInput, FailsWithOneLineAndWritesNothing) {
  const BadInput& bad = GetParam();
  std::vector<std::string> args;
  for (const std::string& arg : bad.args) args.push_back(Expand(arg, scratch_));
  // Snapshot taken after SetUp; any file the run adds or removes, a temporary one included, makes
  // the later comparison fail.
  std::vector<std::string> before = ListFolder(scratch_.path());
  Bytes existing = ReadFile(scratch_ / "existing.exe");

  Outcome run = Packtool(args);

  EXPECT_EQ(run.code, packtool::kExitError);
  EXPECT_EQ(run.out, "");
  // Must hold before the newline check. On an empty err, size() - 1 wraps to the largest size_t,
  // which equals npos, and so would match find's result for a missing newline.
  ASSERT_FALSE(run.err.empty());
  // rfind from position 0 can only match at the start, so this is a starts-with test.
  EXPECT_EQ(run.err.rfind("packtool: ", 0), 0u) << run.err;
  // find returns the first newline; it equals the last index only when the one newline ends the
  // text. "packtool: x\n" passes, while "a\nb\n" gives 1 against 3.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(Expand(bad.message, scratch_)), std::string::npos) << run.err;
  // The same names before and after: nothing written, nothing removed, and no temporary file left.
  EXPECT_EQ(ListFolder(scratch_.path()), before);
  EXPECT_EQ(ReadFile(scratch_ / "existing.exe"), existing);
}

// The lambda names each instance after its row, so a failure reads as
// Packtool/PacktoolBadInput.FailsWithOneLineAndWritesNothing/<row name>.
INSTANTIATE_TEST_SUITE_P(Packtool, PacktoolBadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// music.exe in `scratch`, built from stand-in images with the six.bin
// launcher, which extract is then given.
bool BuildMusicPackage(const ScratchFolder& scratch) {
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 1));
  WriteFile(scratch / "song.mid", MidiSong());
  WriteFile(scratch / "six.bin", StandInLauncher(Variant::kSix));
  WriteFile(scratch / "player.bin", StandInPlayer());
  // Returns only whether the build exited 0, so callers can ASSERT_TRUE on it.
  return Packtool({"build", "--projector", scratch / "projector.exe", "--song", scratch / "song.mid", "--play", "once",
                   "--player", scratch / "player.bin", "--launcher", scratch / "six.bin", "-o", scratch / "music.exe"})
             .code == 0;
}

// A file that cannot take its place once others have taken theirs: those
// are taken out again and the files they replaced put back.
TEST(PacktoolExtract, PutsBackWhatItReplacedWhenAFileCannotTakeItsPlace) {
  ScratchFolder scratch;
  ASSERT_TRUE(BuildMusicPackage(scratch));
  // A projector.exe from before, then a folder where Midi.mid would go.
  ASSERT_EQ(mkdir((scratch / "out").c_str(), 0755), 0);
  WriteFile(scratch / "out/projector.exe", ToBytes("from before"));
  // A folder under the name Midi.mid cannot be replaced by the extracted file, so extract fails
  // after it may already have put other files in place.
  ASSERT_EQ(mkdir((scratch / "out/Midi.mid").c_str(), 0755), 0);

  Outcome run = Packtool({"extract", scratch / "music.exe", "-d", scratch / "out", "--launcher", scratch / "six.bin"});

  EXPECT_EQ(run.code, packtool::kExitError);
  EXPECT_EQ(run.err, "packtool: cannot write '" + scratch / "out/Midi.mid" + "': a folder of that name exists\n");
  // Only the two entries from before remain: any file extract had already put in place was taken
  // out again.
  EXPECT_EQ(ListFolder(scratch / "out"), (std::vector<std::string>{"Midi.mid", "projector.exe"}));
  // The projector.exe from before is back with its old bytes, not the extracted program.
  EXPECT_EQ(ReadFile(scratch / "out/projector.exe"), ToBytes("from before"));
}

// Read-only files carry no mark here that stops them being replaced (the
// folder decides), so extract replaces them and leaves nothing beside them.
// packtool.exe refuses them under Wine (packtool_exe_roundtrip.cmake).
TEST(PacktoolExtract, ReplacesReadOnlyFilesLeavingNothingBehind) {
  ScratchFolder scratch;
  ASSERT_TRUE(BuildMusicPackage(scratch));
  ASSERT_EQ(mkdir((scratch / "out").c_str(), 0755), 0);
  // The four names this package extracts to, in the order ListFolder is compared against.
  const std::vector<std::string> written = {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"};
  for (const std::string& name : written) {
    WriteFile(scratch / ("out/" + name), ToBytes("from before"));
    // 0444 makes each file read-only; the test expects that to stop nothing, since replacing a
    // name depends on the folder's permissions.
    ASSERT_EQ(chmod((scratch / ("out/" + name)).c_str(), 0444), 0);
  }

  Outcome run = Packtool({"extract", scratch / "music.exe", "-d", scratch / "out", "--launcher", scratch / "six.bin"});

  EXPECT_EQ(run.code, 0) << run.err;
  // Exactly the four names: no temporary file or saved copy is left beside them.
  EXPECT_EQ(ListFolder(scratch / "out"), written);
  EXPECT_EQ(ReadFile(scratch / "out/Midi.mid"), MidiSong());
  EXPECT_EQ(ReadFile(scratch / "out/projector.exe"), ProgramBytes(300, 1));
}

// The temporary file never makes a name the folder takes too long: each
// length up to the longest is written, over a file of that name and afresh,
// and nothing else is left in the folder.
TEST(PacktoolOutputNames, UpToTheLongestTheFolderTakesAreWritten) {
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 1));
  WriteFile(scratch / "six.bin", StandInLauncher(Variant::kSix));
  ASSERT_EQ(mkdir((scratch / "out").c_str(), 0755), 0);
  std::vector<std::string> names;
  // Output names from 239 to 255 bytes long. A temporary name made from the output name must still
  // fit the folder, even for the longest name.
  for (size_t length = 239; length <= 255; ++length) {
    // The name is exactly length bytes: length - 4 letters plus ".exe". Length 239 gives 235
    // letters.
    std::string name = std::string(length - 4, 'n') + ".exe";
    names.push_back(name);
    // Even lengths get an older file first, so replacing and making afresh are both tried; 239 is
    // made afresh and 240 written over.
    if (length % 2 == 0) WriteFile(scratch / ("out/" + name), ToBytes("from before"));
    Outcome run = Packtool({"build", "--projector", scratch / "projector.exe", "--launcher", scratch / "six.bin",
                            "-o", scratch / ("out/" + name)});
    EXPECT_EQ(run.code, 0) << length << " bytes: " << run.err;
    // For a length that had an older file, this shows the build replaced it rather than leaving
    // it.
    EXPECT_NE(ReadFile(scratch / ("out/" + name)), ToBytes("from before")) << length;
  }
  std::sort(names.begin(), names.end());
  // The 17 output names, sorted to match the listing, must be all the folder holds.
  EXPECT_EQ(ListFolder(scratch / "out"), names);
}

TEST(PacktoolHelp, EveryCommandDescribesItselfOnStandardOutput) {
  Outcome overview = Packtool({"--help"});
  EXPECT_EQ(overview.code, 0);
  // packtool alone shows the same overview, on the error output, and still fails.
  Outcome bare = Packtool({});
  // Run with no arguments, packtool must fail, leave stdout empty and print on stderr exactly the
  // text --help printed on stdout.
  EXPECT_EQ(bare.code, packtool::kExitError);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, overview.out);
  for (const char* command : {"build", "show", "extract", "rebase"}) {
    Outcome help = Packtool({command, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(std::string("usage: packtool ") + command, 0), 0u) << help.out;
    // The overview must list each command on a line indented two spaces and followed by a space.
    EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
  }
}

// The names Win32 takes as one file: what the Windows same-file check
// compares, so "out\Midi.mid." can never be written over the song beside it.
TEST(WindowsNames, AreComparedAsTheSystemOpensThem) {
  // Pairs of a name as written and the name AsWindowsOpensIt must return for it.
  struct Case {
    const char* written;
    const char* opened;
  } cases[] = {
      {"out\\Midi.mid", "out\\Midi.mid"},
      {"out\\Midi.mid.", "out\\Midi.mid"},
      {"out\\Midi.mid...", "out\\Midi.mid"},
      {"out\\projector.exe ", "out\\projector.exe"},
      {"out\\projector.exe . .", "out\\projector.exe"},
      {"out\\Midi.mid::$DATA", "out\\Midi.mid"},
      {"out\\Midi.mid::$data", "out\\Midi.mid"},
      {"out\\Midi.mid. ::$DATA", "out\\Midi.mid"},
      {"C:/out/Midi.mid.", "C:/out/Midi.mid"},
      {"Midi.mid .", "Midi.mid"},
      {"out\\Midi.mid:stream:$DATA", "out\\Midi.mid:stream:$DATA"},
      {"out.\\Midi.mid", "out.\\Midi.mid"},
      {"out\\..", "out\\.."},
      {"out\\.", "out\\."},
      {"::$DATA", "::$DATA"},
      {"\\\\?\\C:\\out\\Midi.mid.", "\\\\?\\C:\\out\\Midi.mid."},
  };
  // From the rows: trailing dots and spaces are dropped from the last part, and an unnamed
  // "::$DATA" suffix is dropped first, in any case. "out\\Midi.mid. ::$DATA" becomes
  // "out\\Midi.mid. " and then "out\\Midi.mid". Named streams, dots in a folder part, "." and
  // "..", a bare "::$DATA" and "\\\\?\\" paths stay as written.
  for (const Case& c : cases) EXPECT_EQ(packaging::AsWindowsOpensIt(c.written), c.opened) << c.written;
}

}  // namespace
