// The packager window's form: what it refuses before building and in whose
// words, the packtool options it stands for, and the settings it takes back
// from a package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "form.h"
#include "grow_layout.h"
#include "icon_fixture.h"
#include "icon_launcher.h"
#include "icon_preview.h"
#include "options.h"
#include "packtool_test_support.h"

namespace {

using packager::Field;
using packager::Form;
using packager::Placement;
using core::Variant;
using namespace packtool_test;

// The smallest form CheckForm accepts: a projector and a different output. Every problem case
// starts from it.
Form Valid() {
  Form form;
  form.projector = "C:\\shows\\movie.exe";
  form.output = "C:\\shows\\movie-packaged.exe";
  return form;
}

// `change` is applied to Valid(). A field of kNone with an empty message means the form is
// accepted.
struct ProblemCase {
  const char* name;
  void (*change)(Form*);
  Field field;
  const char* message;
};

// Titles are measured in the chosen code page, not in UTF-8. 254 ASCII bytes plus two 2-byte UTF-8
// letters is 258 UTF-8 bytes but 256 in code page 1252, one over the 255 that fit. "2147483648" is
// one past the largest signed 32-bit number, so it gets the same words as a non-number. X is
// ignored unless placement is kAt. The output is compared with the projector and song without
// regard to case.
const ProblemCase kProblems[] = {
    {"Valid", [](Form*) {}, Field::kNone, ""},
    {"NoProjector", [](Form* f) { f->projector.clear(); }, Field::kProjector, "Choose the projector program to package."},
    {"TitleNotInCodePage", [](Form* f) { f->title = "A\xCE\xA9"; }, Field::kTitle,
     "The title's \"\xCE\xA9\" has no place in code page 1252: change the title or the code page."},
    {"TitleInOtherCodePage", [](Form* f) { f->title = "\xD0\x9F"; f->codePage = 1251; }, Field::kNone, ""},
    {"TitleTooLong", [](Form* f) { f->title = std::string(254, 'a') + "\xC3\xA9\xC3\xA9"; }, Field::kTitle,
     "The title is too long: 256 bytes in code page 1252, and at most 255 fit."},
    {"TitleOfMostBytes", [](Form* f) { f->title = std::string(255, 'a'); }, Field::kNone, ""},
    {"XNotANumber", [](Form* f) { f->placement = Placement::kAt; f->x = "1o0"; f->y = "5"; }, Field::kPosition,
     "X must be a whole number, such as 100 or -20."},
    {"YEmpty", [](Form* f) { f->placement = Placement::kAt; f->x = "-20"; }, Field::kPosition,
     "Y must be a whole number, such as 100 or -20."},
    {"XBeyond32Bits", [](Form* f) { f->placement = Placement::kAt; f->x = "2147483648"; f->y = "0"; }, Field::kPosition,
     "X must be a whole number, such as 100 or -20."},
    {"PositionIgnoredWhenCentred", [](Form* f) { f->x = "abc"; }, Field::kNone, ""},
    {"NoOutput", [](Form* f) { f->output.clear(); }, Field::kOutput, "Choose where to save the packaged file."},
    {"OutputIsTheProjector", [](Form* f) { f->output = "c:\\SHOWS\\Movie.EXE"; }, Field::kOutput,
     "This would replace the projector: choose another name."},
    {"OutputIsTheSong", [](Form* f) { f->song = "C:\\shows\\tune.mid"; f->output = f->song; }, Field::kOutput,
     "This would replace the song: choose another name."},
    // The version fields in packtool's own words.
    {"VersionInFiveParts", [](Form* f) { f->version.version = "1.2.3.4.5"; }, Field::kVersion,
     "the version '1.2.3.4.5' is not one to four whole numbers from 0 to 65535 with dots between them, such as "
     "1.2.0.0"},
    {"CompanyTooLong", [](Form* f) { f->version.company = std::string(256, 'a'); }, Field::kCompany,
     "the company has 256 characters; at most 255 fit"},
    {"CopyrightOfMostCharacters", [](Form* f) { f->version.copyright = std::string(255, 'a'); }, Field::kNone, ""},
    // The run limit in --max-run's words, refused in packtool's.
    {"MaxRunInMinutes", [](Form* f) { f->maxRun = "10m"; }, Field::kNone, ""},
    {"MaxRunNone", [](Form* f) { f->maxRun = "none"; }, Field::kNone, ""},
    {"MaxRunNotADuration", [](Form* f) { f->maxRun = "1.5h"; }, Field::kMaxRun,
     "--max-run needs a duration of whole seconds (90s), minutes (10m) or hours (2h) from 1s to 4294967s, or none, "
     "not '1.5h'"},
    {"MaxRunZero", [](Form* f) { f->maxRun = "0s"; }, Field::kMaxRun,
     "--max-run needs a duration of whole seconds (90s), minutes (10m) or hours (2h) from 1s to 4294967s, or none, "
     "not '0s'"},
};

// Makes gtest print a case by its name, not by its bytes.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class PackagerFormCheck : public testing::TestWithParam<ProblemCase> {};

// Each case changes its own fresh copy of the valid form.
TEST_P(PackagerFormCheck, NamesTheFieldInTheWindowsWords) {
  Form form = Valid();
  GetParam().change(&form);
  packager::FieldProblem problem = packager::CheckForm(form);
  EXPECT_EQ(problem.field, GetParam().field);
  EXPECT_EQ(problem.message, GetParam().message);
}

// The cases' names become the test names, so they must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PackagerFormCheck, testing::ValuesIn(kProblems),
                         [](const testing::TestParamInfo<ProblemCase>& info) { return info.param.name; });

// A song of another kind is named under its field before building, in the
// very words packtool's build fails with; what only opening can tell is left
// to the build.
TEST(PackagerForm, RefusesASongOfAnotherKindInPacktoolsWords) {
  // The song is judged by its content, not its extension. MP3 bytes named .wav pass, text named
  // .mp3 fails, and Ogg Vorbis and an empty file fail.
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(500, 1));
  const struct {
    const char* name;
    const char* file;
    Bytes bytes;
    bool refused;
  } kCases[] = {
      {"MIDI", "tune.mid", MidiSong(), false},
      {"MP3 named .wav", "tone.wav", EncodedSong("tone.mp3"), false},
      {"text named .mp3", "notes.mp3", ToBytes("not music"), true},
      {"Ogg Vorbis", "tone.ogg", EncodedSong("tone.ogg"), true},
      {"empty", "empty.mid", {}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(scratch / c.file, c.bytes);
    packager::FieldProblem problem = packager::CheckSong(scratch / c.file);
    // The build runs for every case, including those the form passes, so the two verdicts are
    // always compared.
    Outcome build = Packtool({"build", "--projector", scratch / "projector.exe", "--song", scratch / c.file, "--play",
                              "once", "-o", scratch / "out.exe"},
                             StandInImages());
    EXPECT_EQ(problem.field, c.refused ? Field::kSong : Field::kNone);
    EXPECT_EQ(build.code, c.refused ? packtool::kExitError : packtool::kExitOk) << build.err;
    if (c.refused) {
      // The form's message is packtool's error line without its "packtool: " prefix and its
      // newline.
      EXPECT_EQ("packtool: " + problem.message + "\n", build.err);
    }
  }
  // A missing file or an empty path gives no problem here; that case is left to the build.
  EXPECT_EQ(packager::CheckSong(scratch / "missing.mid").field, Field::kNone);
  EXPECT_EQ(packager::CheckSong("").field, Field::kNone);
}

// The projector is told by its content as build tells it: a refusal at its
// field in build's words, and for a program the notes build prints.
TEST(PackagerForm, TellsTheProjectorInPacktoolsWords) {
  ScratchFolder scratch;
  fixture::ProgramHeaders x64Console;
  x64Console.machine = 0x8664;
  x64Console.magic = 0x20B;
  x64Console.subsystem = 3;
  fixture::ProgramHeaders dll;
  dll.characteristics |= 0x2000;
  // A plain program, a 64-bit console one, a DLL and text. Only the last two are refused.
  const struct {
    const char* name;
    Bytes bytes;
    Field field;
  } kCases[] = {
      {"x86 program", ProgramBytes(500, 1), Field::kNone},
      {"x64 console program", ProgramBytes(500, 1, x64Console), Field::kNone},
      {"DLL", ProgramBytes(500, 1, dll), Field::kProjector},
      {"text", ToBytes("slides"), Field::kProjector},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(scratch / "projector.exe", c.bytes);
    packager::FieldProblem problem = packager::CheckProjector(scratch / "projector.exe");
    Outcome build = Packtool({"build", "--projector", scratch / "projector.exe", "-o", scratch / "out.exe"},
                             StandInImages());
    EXPECT_EQ(problem.field, c.field);
    if (c.field == Field::kProjector) {
      EXPECT_EQ("packtool: " + problem.message + "\n", build.err);
      continue;
    }
    ASSERT_EQ(build.code, packtool::kExitOk) << build.err;
    // build's note lines, without their "note: ".
    std::string notes;
    // Each "note: " found is skipped by its 6 characters and the rest of its line is kept, joined
    // with newlines. "note: a\nnote: b\n" gives "a\nb". With no notes the result stays empty, so
    // the form's message must be empty too.
    for (size_t at = build.out.find("note: "); at != std::string::npos; at = build.out.find("note: ", at)) {
      at += 6;
      size_t end = build.out.find('\n', at);
      notes += (notes.empty() ? "" : "\n") + build.out.substr(at, end - at);
    }
    EXPECT_EQ(problem.message, notes);
  }
  // What cannot be opened, or is empty, is left to the build's own words.
  WriteFile(scratch / "empty.exe", {});
  // A missing file, an empty file and an empty path are all left to the build.
  for (std::string path : {scratch / "missing.exe", scratch / "empty.exe", std::string()}) {
    EXPECT_EQ(packager::CheckProjector(path).field, Field::kNone) << path;
  }
}

TEST(PackagerForm, SendsADroppedFileToTheSongFieldByItsName) {
  const struct {
    const char* path;
    bool song;
  } kCases[] = {{"C:\\music\\tune.MID", true}, {"tune.midi", true}, {"tune.rmi", true}, {"tone.wav", true},
                {"C:\\a.b\\tone.mp3", true}, {"tone.ogg", false}, {"movie.exe", false},
                {"C:\\songs.mid\\movie", false}, {"mp3", false}};
  // Only the file name's extension counts, without regard to case. A dot in a folder name, as in
  // "C:\\songs.mid\\movie", counts for nothing, and "mp3" with no dot is not a song.
  for (const auto& c : kCases) EXPECT_EQ(packager::HasSongFileName(c.path), c.song) << c.path;
}

// A limit read from a package is put back in words the parser reads as the
// same limit, in the largest whole unit.
TEST(PackagerForm, RunLimitComesBackInBuildsWords) {
  // 5400 seconds is not a whole number of hours, so it comes back as 90m. 3601 is not whole
  // minutes, so it stays in seconds.
  const struct {
    uint32_t limit;
    const char* words;
  } kCases[] = {{core::kRunLimitDefault, ""}, {core::kRunLimitNone, "none"}, {1, "1s"}, {90, "90s"},
                {600, "10m"}, {5400, "90m"}, {7200, "2h"}, {3601, "3601s"},
                {core::kLongestRunLimitSeconds, "4294967s"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.limit);
    std::string words = command_line::RunLimitWords(c.limit);
    EXPECT_EQ(words, c.words);
    // An empty result means no --max-run is given, so there is nothing to parse back.
    if (words.empty()) continue;
    uint32_t parsed = 0;
    std::string error;
    ASSERT_TRUE(command_line::ParseRunLimit(words, &parsed, &error)) << error;
    EXPECT_EQ(parsed, c.limit);
  }
}

// The window grows under a hint that needs more lines: what lies below it
// moves down by as much, what lies above or beside it stays.
TEST(PackagerLayout, MovesDownWhatLiesBelowAGrownText) {
  using packager::Band;
  //                        field     hint      beside    field     hint      button
  std::vector<Band> bands = {{0, 14}, {15, 23}, {15, 30}, {26, 40}, {41, 49}, {52, 66}};
  // A band moves down by the growth of every band that ends above its top; its own growth does not
  // move it. In "both hints", the button at 52 lies below both hints and moves by 8 + 24 = 32. The
  // band at 41 lies below only the first hint and moves by 8. The band beside the first hint
  // starts at 15, above that hint's bottom at 23, so it stays.
  const struct {
    const char* name;
    std::vector<int> extra;
    std::vector<int> shifts;
  } kCases[] = {
      {"nothing grown", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"first hint", {0, 16, 0, 0, 0, 0}, {0, 0, 0, 16, 16, 16}},
      {"both hints", {0, 8, 0, 0, 24, 0}, {0, 0, 0, 8, 8, 32}},
      {"last hint", {0, 0, 0, 0, 40, 0}, {0, 0, 0, 0, 0, 40}},
  };
  for (const auto& c : kCases) EXPECT_EQ(packager::ShiftsDown(bands, c.extra), c.shifts) << c.name;
}

TEST(PackagerForm, ProposesAnOutputBesideTheProjectorThatIsNotTheProjector) {
  // Only the file name's last extension is replaced. A dotted folder is kept whole, and a name
  // with no extension gets ".exe" after "-packaged".
  EXPECT_EQ(packager::ProposeOutput("C:\\shows\\movie.exe"), "C:\\shows\\movie-packaged.exe");
  EXPECT_EQ(packager::ProposeOutput("C:\\my.shows\\movie"), "C:\\my.shows\\movie-packaged.exe");
  EXPECT_EQ(packager::ProposeOutput("movie.v2.exe"), "movie.v2-packaged.exe");
}

// The stand-in images built in, and a projector and a song in a scratch
// folder, as the window and the command line both take them.
class PackagerFiles : public testing::Test {
 protected:
  // The folder and its data subfolder are made before the files written into them.
  PackagerFiles() {
    WriteFile(scratch / "projector", ProgramBytes(5000, 1));
    WriteFile(scratch / "song", MidiSong());
    mkdir((scratch / "folder").c_str(), 0777);
    mkdir((scratch / "folder/data").c_str(), 0777);
    WriteFile(scratch / "folder/movie.flv", Pattern(3000, 4));
    WriteFile(scratch / "folder/data/level.xml", ToBytes("<level/>"));
  }

  // `packtool build` of the projector into `output`, with the options a
  // person would type; "song" and "folder" stand for their paths.
  Outcome BuildTyped(const std::vector<std::string>& options, const std::string& output) {
    std::vector<std::string> args = {"build", "--projector", scratch / "projector", "-o", output};
    for (const std::string& option : options) {
      args.push_back(option == "song" || option == "folder" ? scratch / option : option);
    }
    return Packtool(args, images);
  }
  // `packtool build` with the arguments the window makes of the form.
  Outcome BuildFromForm(const Form& form) {
    // BuildArguments does not include the subcommand, so "build" is put in front.
    std::vector<std::string> args = packager::BuildArguments(form);
    args.insert(args.begin(), "build");
    return Packtool(args, images);
  }
  bool LoadDropped(const std::string& path, int codePage, packager::Dropped* dropped, Form* form,
                   std::string* error) {
    // Each package is always unpacked into scratch/unpacked, with the fixture's images.
    return packager::LoadDroppedFile(path, images, codePage, scratch / "unpacked", dropped, form, error);
  }

  // Both members are initialised before the constructor body writes into the scratch folder.
  ScratchFolder scratch;
  packaging::BuiltInImages images = StandInImages();
};

// Every kind of setting, each built once from the form and once from the
// command line a person would type: the two files must be the same.
struct SettingsCase {
  const char* name;
  void (*change)(Form*);
  std::vector<std::string> options;
};

// Each form change is paired with the options a person would type for it. "Plain" pairs the
// default form with --center, so centring is the form's default placement. The form's "+7" must
// build the same file as the typed "7".
const SettingsCase kSettings[] = {
    {"Plain", [](Form*) {}, {"--center"}},
    {"SongOnceTitled", [](Form* f) { f->song = "song"; f->title = "Caf\xC3\xA9"; },
     {"--song", "song", "--play", "once", "--title", "Caf\xC3\xA9"}},
    {"LoopAtMaximisedNine",
     [](Form* f) {
       f->song = "song"; f->loop = true; f->placement = Placement::kAt; f->x = "-20"; f->y = "+7";
       f->maximize = true; f->variant = Variant::kNine;
     },
     {"--song", "song", "--play", "loop", "--at", "-20,7", "--maximize", "--variant", "nine"}},
    {"KeepCyrillic", [](Form* f) { f->placement = Placement::kKeep; f->title = "\xD0\x9F"; f->codePage = 1251; },
     {"--keep-position", "--title", "\xD0\x9F", "--codepage", "1251"}},
    {"LimitAndFolder", [](Form* f) { f->maxRun = "10m"; f->include = "folder"; },
     {"--max-run", "10m", "--include", "folder"}},
    {"NoLimitSongAndFolder", [](Form* f) { f->song = "song"; f->maxRun = "none"; f->include = "folder"; },
     {"--song", "song", "--max-run", "none", "--include", "folder"}},
    {"LimitOnly", [](Form* f) { f->maxRun = "90s"; }, {"--max-run", "90s"}},
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PackagerFormArguments : public PackagerFiles, public testing::WithParamInterface<SettingsCase> {};

TEST_P(PackagerFormArguments, BuildWhatTheCommandLineBuilds) {
  // `change` uses the words "song" and "folder". They are replaced with real paths only when set,
  // so an unset song or folder stays empty.
  Form form;
  GetParam().change(&form);
  form.projector = scratch / "projector";
  if (!form.song.empty()) form.song = scratch / "song";
  if (!form.include.empty()) form.include = scratch / "folder";
  form.output = scratch / "window.exe";
  // The form must pass its own checks first; otherwise a refusal would look like a difference
  // between the builds.
  ASSERT_EQ(packager::CheckForm(form).field, Field::kNone);
  ASSERT_EQ(BuildFromForm(form).code, packtool::kExitOk);

  ASSERT_EQ(BuildTyped(GetParam().options, scratch / "typed.exe").code, packtool::kExitOk);
  // The two outputs have different names, yet must be identical byte for byte.
  EXPECT_EQ(ReadFile(scratch / "window.exe"), ReadFile(scratch / "typed.exe"));
}

// A package taken back into the form and built again from the files it
// holds comes out byte for byte as it went in.
TEST_P(PackagerFormArguments, TakenBackFromThePackageRebuildsTheSameFile) {
  ASSERT_EQ(BuildTyped(GetParam().options, scratch / "typed.exe").code, packtool::kExitOk);

  Form settings;
  GetParam().change(&settings);
  packager::Dropped dropped = packager::Dropped::kOtherFile;
  Form form;
  std::string error;
  // The form's code page is passed so that a title stored in that page comes back as the same
  // UTF-8.
  ASSERT_TRUE(LoadDropped(scratch / "typed.exe", settings.codePage, &dropped, &form, &error)) << error;
  ASSERT_EQ(dropped, packager::Dropped::kPackage);
  EXPECT_EQ(form.output, scratch / "typed.exe");
  EXPECT_EQ(form.title, settings.title);
  EXPECT_EQ(form.placement, settings.placement);
  EXPECT_EQ(form.maximize, settings.maximize);
  EXPECT_EQ(form.variant, settings.variant);
  // The song comes back as a path to an unpacked file, so only whether one is set is compared.
  EXPECT_EQ(form.song.empty(), settings.song.empty());
  EXPECT_EQ(form.loop, settings.loop);
  EXPECT_EQ(form.maxRun, settings.maxRun);
  // The bundle in a folder of its own, never among the launcher's files,
  // whose names it may not take.
  if (settings.include.empty()) {
    EXPECT_EQ(form.include, "");
    EXPECT_FALSE(FileExists(scratch / "unpacked/included"));
  } else {
    EXPECT_EQ(form.include, scratch / "unpacked/included");
    EXPECT_EQ(ListFolder(form.include), ListFolder(scratch / "folder"));
    EXPECT_EQ(ReadFile(form.include + "/data/level.xml"), ToBytes("<level/>"));
  }
  // Rebuilt from what was taken back, under a new name, the file must equal the original.
  form.output = scratch / "again.exe";
  ASSERT_EQ(BuildFromForm(form).code, packtool::kExitOk);
  EXPECT_EQ(ReadFile(scratch / "again.exe"), ReadFile(scratch / "typed.exe"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackagerFormArguments, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// The song comes back under a name that says its format, not under the
// launcher's "Midi.mid" whatever it holds.
TEST_F(PackagerFiles, ADroppedPackagesSongIsNamedForItsFormat) {
  const struct {
    const char* name;
    Bytes song;
    const char* file;
  } kCases[] = {{"MIDI", MidiSong(), "song.mid"}, {"WAV", EncodedSong("tone.wav"), "song.wav"},
                {"MP3", EncodedSong("tone.mp3"), "song.mp3"}};
  // Each case gets its own package and unpack folder, numbered by `n`, so no case meets another's
  // files.
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(scratch / "song", c.song);
    std::string package = scratch / ("show" + std::to_string(++n) + ".exe");
    ASSERT_EQ(BuildTyped({"--song", "song"}, package).code, packtool::kExitOk);
    packager::Dropped dropped = packager::Dropped::kOtherFile;
    Form form;
    std::string error;
    std::string folder = scratch / ("unpacked" + std::to_string(n));
    ASSERT_TRUE(packager::LoadDroppedFile(package, images, 1252, folder, &dropped, &form, &error)) << error;
    EXPECT_EQ(form.song, folder + "/" + c.file);
    EXPECT_EQ(ReadFile(form.song), c.song);
    // A song taken back must pass the form's own song check, so it can be built again.
    EXPECT_EQ(packager::CheckSong(form.song).field, Field::kNone);
  }
}

// The folder to include is refused under its field in the very line
// packtool's build fails with, and nothing is written.
TEST_F(PackagerFiles, RefusesAFolderToIncludeInPacktoolsWords) {
  const struct {
    const char* name;
    void (*make)(const std::string& folder);
  } kCases[] = {
      {"a name the launcher uses", [](const std::string& f) { WriteFile(f + "/projector.exe", Pattern(10, 1)); }},
      {"a name Windows drops a dot of", [](const std::string& f) { WriteFile(f + "/notes.", Pattern(10, 1)); }},
      {"a link", [](const std::string& f) {
         WriteFile(f + "/real.txt", Pattern(10, 1));
         ASSERT_EQ(symlink("real.txt", (f + "/linked.txt").c_str()), 0);
       }},
      {"no files", [](const std::string& f) { mkdir((f + "/empty").c_str(), 0777); }},
  };
  // Each case gets its own folder, refused0, refused1 and so on, so a case is refused only for
  // what it makes itself.
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string folder = scratch / ("refused" + std::to_string(n++));
    mkdir(folder.c_str(), 0777);
    // "no files" holds only an empty subfolder, which still counts as no files.
    c.make(folder);
    packager::FieldProblem problem = packager::CheckInclude(folder);
    Outcome build = BuildTyped({"--include", folder}, scratch / "out.exe");
    EXPECT_EQ(problem.field, Field::kInclude);
    EXPECT_EQ("packtool: " + problem.message + "\n", build.err);
    // A refused build leaves no output behind.
    EXPECT_FALSE(FileExists(scratch / "out.exe"));
  }
  // The fixture's folder passes, and an empty path means nothing is included.
  EXPECT_EQ(packager::CheckInclude(scratch / "folder").field, Field::kNone);
  EXPECT_EQ(packager::CheckInclude("").field, Field::kNone);
}

TEST_F(PackagerFiles, TakesAFileOfNoKnownLauncherAsSomethingElse) {
  WriteFile(scratch / "projector.exe", ProgramBytes(70000, 3));
  // `dropped` starts at the opposite value, so the test shows the call set it.
  packager::Dropped dropped = packager::Dropped::kPackage;
  Form form;
  std::string error;
  ASSERT_TRUE(LoadDropped(scratch / "projector.exe", 1252, &dropped, &form, &error)) << error;
  EXPECT_EQ(dropped, packager::Dropped::kOtherFile);
  // A file taken as something else unpacks nothing, not even an empty folder.
  EXPECT_FALSE(FileExists(scratch / "unpacked"));
}

// Our launcher with a package cut short: refused with packtool's reason,
// and nothing unpacked.
TEST_F(PackagerFiles, RefusesABrokenPackageWithPacktoolsWords) {
  ASSERT_EQ(BuildTyped({}, scratch / "show.exe").code, packtool::kExitOk);
  Bytes cut = ReadFile(scratch / "show.exe");
  // Cutting the last 10 bytes leaves the launcher recognisable but its package incomplete.
  cut.resize(cut.size() - 10);
  WriteFile(scratch / "show.exe", cut);
  packager::Dropped dropped = packager::Dropped::kOtherFile;
  Form form;
  std::string error;
  EXPECT_FALSE(LoadDropped(scratch / "show.exe", 1252, &dropped, &form, &error));
  // packtool's extract, given the same file, must fail with the very line the form reports.
  Outcome extract = Packtool({"extract", scratch / "show.exe", "-d", scratch / "by-packtool"}, images);
  EXPECT_EQ("packtool: " + error + "\n", extract.err);
  // The load fails before anything is unpacked.
  EXPECT_FALSE(FileExists(scratch / "unpacked"));
}

// The output is told from the projector by the file, not by its name: a
// hard link or another spelling of the projector is refused under its field.
TEST_F(PackagerFiles, AnOutputThatIsTheProjectorByAnotherNameIsNamedUnderItsField) {
  ASSERT_EQ(link((scratch / "projector").c_str(), (scratch / "linked").c_str()), 0);
  // A hard link and a path through "." both name the projector's file under another spelling.
  for (std::string output : {scratch / "linked", scratch.path() + "/./projector"}) {
    Form form;
    form.projector = scratch / "projector";
    form.output = output;
    packager::FieldProblem problem = packager::CheckForm(form);
    EXPECT_EQ(problem.field, Field::kOutput) << output;
    EXPECT_EQ(problem.message, "This would replace the projector: choose another name.") << output;
  }
}

// The images are views into the caller's bytes, which must outlive the returned value.
packaging::BuiltInImages ImagesOf(const Bytes& six, const Bytes& nine, const Bytes& player) {
  packaging::BuiltInImages images;
  images.six = {six.data(), six.size()};
  images.nine = {nine.data(), nine.size()};
  images.player(core::SongFormat::kMidi) = {player.data(), player.size()};
  return images;
}

// The real launchers, whose icon groups the preview reads and whose
// resources version information rewrites, and a projector.
class WithRealLaunchers : public testing::Test {
 protected:
  // Skipped, not failed, when the launchers are missing. Without them there is no icon group to
  // read and no resources to rewrite.
  void SetUp() override {
    if (six.empty() || nine.empty()) GTEST_SKIP() << "the Windows build has not made the launchers";
    WriteFile(scratch / "projector", ProgramBytes(1000, 1));
  }

  // Declared before `images`, so these bytes exist by the time ImagesOf takes views of them.
  Bytes six = icon_fixture::ReadFile(std::string(WINDOWS_BIN_DIR) + "/base-six.exe");
  Bytes nine = icon_fixture::ReadFile(std::string(WINDOWS_BIN_DIR) + "/base-nine.exe");
  Bytes player = StandInPlayer();
  packaging::BuiltInImages images = ImagesOf(six, nine, player);
  ScratchFolder scratch;
};

class PackagerIconPreview : public WithRealLaunchers {};
class PackagerVersionFields : public WithRealLaunchers {};

// The preview is the deepest 32x32 image of what `build --icon` writes, for
// the launcher's own picture and for a picture of the author's.
TEST_F(PackagerIconPreview, IsTheImageTheBuildWrites) {
  WriteFile(scratch / "art.png", icon_fixture::PngFile(icon_fixture::Artwork(64, {200, 60, 30})));
  for (Variant variant : {Variant::kSix, Variant::kNine}) {
    // An empty icon path means the launcher's own picture.
    for (std::string icon : {std::string(), scratch / "art.png"}) {
      SCOPED_TRACE(std::string(core::VariantName(variant)) + " " + icon);
      std::vector<std::string> args = {"build", "--projector", scratch / "projector", "--variant",
                                       core::VariantName(variant), "-o", scratch / "out.exe"};
      if (!icon.empty()) args.insert(args.end(), {"--icon", icon});
      ASSERT_EQ(Packtool(args, images).code, packtool::kExitOk);
      Bytes out = ReadFile(scratch / "out.exe");
      launcher_resources::LauncherIcon written;
      std::string error;
      ASSERT_TRUE(launcher_resources::ReadLauncherIcon(out.data(), core::PackageOffset(variant), "out", &written, &error));
      const launcher_resources::IconSlot* deepest = nullptr;
      for (const launcher_resources::IconSlot& slot : written.slots) {
        // Among the 32-pixel slots, the one with the most bits per pixel wins.
        if (slot.width == 32 && (deepest == nullptr || slot.bitCount > deepest->bitCount)) deepest = &slot;
      }
      ASSERT_NE(deepest, nullptr);
      std::vector<uint8_t> preview;
      ASSERT_TRUE(packager::RenderIconPreview(icon, images, variant, &preview, &error)) << error;
      // The preview must equal that slot's bytes exactly as written into the output.
      EXPECT_EQ(preview, Bytes(out.begin() + deepest->fileOffset, out.begin() + deepest->fileOffset + deepest->size));
    }
  }
}

// A dropped package wearing an author's picture gives back its files and
// its icon together or not at all.
TEST_F(PackagerIconPreview, ADroppedPackageIsUnpackedWithItsIconOrNotAtAll) {
  WriteFile(scratch / "art.png", icon_fixture::PngFile(icon_fixture::Artwork(64, {200, 60, 30})));
  ASSERT_EQ(Packtool({"build", "--projector", scratch / "projector", "--icon", scratch / "art.png", "-o",
                      scratch / "show.exe"},
                     images)
                .code,
            packtool::kExitOk);
  ASSERT_EQ(mkdir((scratch / "unpacked").c_str(), 0755), 0);
  // A folder standing where icon.ico must go makes the unpacking fail.
  ASSERT_EQ(mkdir((scratch / "unpacked/icon.ico").c_str(), 0755), 0);
  packager::Dropped dropped = packager::Dropped::kOtherFile;
  Form form;
  std::string error;
  EXPECT_FALSE(packager::LoadDroppedFile(scratch / "show.exe", images, 1252, scratch / "unpacked", &dropped, &form,
                                         &error));
  EXPECT_EQ(error, "cannot write '" + scratch / "unpacked/icon.ico" + "': a folder of that name exists");
  // Only the blocking folder remains: projector.exe was not written either, so nothing is half
  // unpacked.
  EXPECT_EQ(ListFolder(scratch / "unpacked"), std::vector<std::string>{"icon.ico"});

  // With the obstacle removed, the same call unpacks the icon and the projector together and names
  // the icon in the form.
  ASSERT_EQ(rmdir((scratch / "unpacked/icon.ico").c_str()), 0);
  ASSERT_TRUE(packager::LoadDroppedFile(scratch / "show.exe", images, 1252, scratch / "unpacked", &dropped, &form,
                                        &error))
      << error;
  EXPECT_EQ(ListFolder(scratch / "unpacked"), (std::vector<std::string>{"icon.ico", "projector.exe"}));
  EXPECT_EQ(form.icon, scratch / "unpacked/icon.ico");
}

TEST_F(PackagerIconPreview, FailsWithPacktoolsLine) {
  WriteFile(scratch / "words.png", Pattern(50, 2));
  // One file exists but is not a picture; the other does not exist. Both fail the same way as the
  // build.
  for (std::string icon : {scratch / "words.png", scratch / "missing.ico"}) {
    SCOPED_TRACE(icon);
    std::vector<uint8_t> preview;
    std::string error;
    EXPECT_FALSE(packager::RenderIconPreview(icon, images, Variant::kSix, &preview, &error));
    Outcome build = Packtool({"build", "--projector", scratch / "projector", "--icon", icon, "-o", scratch / "out.exe"},
                             images);
    EXPECT_EQ("packtool: " + error + "\n", build.err);
  }
}

// The form's fields become packtool's options, and a dropped package gives
// them back; the file records its own name, so both builds are named alike.
TEST_F(PackagerVersionFields, BuildWhatTheCommandLineBuildsAndComeBackFromThePackage) {
  ASSERT_EQ(mkdir((scratch / "window").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((scratch / "typed").c_str(), 0755), 0);
  Form form;
  form.projector = scratch / "projector";
  form.variant = Variant::kNine;
  form.version = {"5", "Годовой отчёт", "", "Präsentation 🎬", "© Ωμέγα"};
  form.output = scratch / "window/show.exe";
  ASSERT_EQ(packager::CheckForm(form).field, Field::kNone);
  std::vector<std::string> fromForm = packager::BuildArguments(form);
  fromForm.insert(fromForm.begin(), "build");
  ASSERT_EQ(Packtool(fromForm, images).code, packtool::kExitOk);
  // The same settings typed as options, with the empty company left out.
  Outcome typed = Packtool({"build", "--projector", scratch / "projector", "--variant", "nine", "--version", "5",
                            "--product-name", "Годовой отчёт", "--description", "Präsentation 🎬", "--copyright",
                            "© Ωμέγα", "-o", scratch / "typed/show.exe"},
                           images);
  ASSERT_EQ(typed.code, packtool::kExitOk) << typed.err;
  EXPECT_EQ(ReadFile(scratch / "window/show.exe"), ReadFile(scratch / "typed/show.exe"));

  packager::Dropped dropped = packager::Dropped::kOtherFile;
  Form loaded;
  std::string error;
  ASSERT_TRUE(packager::LoadDroppedFile(scratch / "typed/show.exe", images, 1252, scratch / "unpacked", &dropped,
                                        &loaded, &error)) << error;
  ASSERT_EQ(dropped, packager::Dropped::kPackage);
  // A one-part version comes back padded to four parts, and building from it gives the same bytes.
  EXPECT_EQ(loaded.version.version, "5.0.0.0");
  EXPECT_EQ(loaded.version.productName, "Годовой отчёт");
  EXPECT_EQ(loaded.version.company, "");
  EXPECT_EQ(loaded.version.description, "Präsentation 🎬");
  EXPECT_EQ(loaded.version.copyright, "© Ωμέγα");
  loaded.output = scratch / "window/again/show.exe";
  ASSERT_EQ(mkdir((scratch / "window/again").c_str(), 0755), 0);
  std::vector<std::string> again = packager::BuildArguments(loaded);
  again.insert(again.begin(), "build");
  ASSERT_EQ(Packtool(again, images).code, packtool::kExitOk);
  EXPECT_EQ(ReadFile(scratch / "window/again/show.exe"), ReadFile(scratch / "typed/show.exe"));

  // What the form refuses, packtool refuses in the very same words.
  for (const char* version : {"1.x", "1.2.3.4.5", "70000"}) {
    // A part that is not a number, a fifth part and a number past 65535 are each refused. The
    // refused build writes no file.
    form.version.version = version;
    packager::FieldProblem problem = packager::CheckForm(form);
    EXPECT_EQ(problem.field, Field::kVersion) << version;
    Outcome build = Packtool({"build", "--projector", scratch / "projector", "--version", version, "-o",
                              scratch / "refused.exe"},
                             images);
    EXPECT_EQ("packtool: " + problem.message + "\n", build.err);
    EXPECT_FALSE(FileExists(scratch / "refused.exe"));
  }

  // A package without version information leaves the fields empty.
  ASSERT_EQ(Packtool({"build", "--projector", scratch / "projector", "-o", scratch / "plain.exe"}, images).code, 0);
  // Unpacked into a folder apart from the first package's.
  ASSERT_TRUE(packager::LoadDroppedFile(scratch / "plain.exe", images, 1252, scratch / "unpacked-plain", &dropped,
                                        &loaded, &error)) << error;
  EXPECT_FALSE(loaded.version.Any());
}

}  // namespace
