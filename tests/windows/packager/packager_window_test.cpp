// The packager window, driven through its controls: each table row set in
// the window is built once there and once by packtool.exe from the options a
// person would type, and the two files must be the same byte for byte.
#include <gtest/gtest.h>

#include <map>

#include "harness.h"
#include "package_builder.h"
#include "packager_driver.h"
#include "resource.h"
#include "smf_writer.h"
#include "standin.h"

namespace {

using namespace packager_test;
using harness::RunResult;

const std::string kProjectorBytes = fixture::Program(300000, 131);
const std::string kSongBytes = [] {
  std::vector<uint8_t> bytes = midiwrite::WriteSong(midiwrite::TestSong());
  return std::string(bytes.begin(), bytes.end());
}();

class PackagerWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = harness::ScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    projector_ = harness::Join(folder_, "movie.exe");
    song_ = harness::Join(folder_, "tune.mid");
    ASSERT_TRUE(harness::WriteFileBytes(projector_, kProjectorBytes));
    ASSERT_TRUE(harness::WriteFileBytes(song_, kSongBytes));
  }
  void TearDown() override { harness::RemoveTree(folder_); }

  std::wstring File(const std::string& name) const { return Wide(harness::Join(folder_, name)); }

  std::string folder_;
  std::string projector_;
  std::string song_;
};

// The icon row takes the picture of a program's first icon group: the
// nine-icon launcher's, given to the six-icon variant.
const char kIconProgram[] = "base-nine.exe";

struct SettingsRow {
  const char* name;
  WindowSettings window;  // projector, song, icon and output are filled in per run
  bool withSong;
  bool withIcon;
  std::vector<std::wstring> typed;  // packtool build options beside --projector, --song and -o
};

const SettingsRow kRows[] = {
    {"ProjectorOnly", {}, false, false, {}},
    {"SongOnceTitledAtXYNine",
     {L"", L"", false, L"Caf\u00e9 show", 1252, IDC_AT, L"100", L"-20", false, true, L"", L""},
     true,
     false,
     {L"--play", L"once", L"--title", L"Caf\u00e9 show", L"--at", L"100,-20", L"--variant", L"nine"}},
    {"LoopKeepMaximisedCyrillic",
     {L"", L"", true, L"\u041f\u0440\u0438\u0432\u0435\u0442", 1251, IDC_KEEP, L"", L"", true, false, L"", L""},
     true,
     false,
     {L"--play", L"loop", L"--keep-position", L"--maximize", L"--title", L"\u041f\u0440\u0438\u0432\u0435\u0442",
      L"--codepage", L"1251"}},
    // packtool plays a song once when --play is not given, as the window does by default.
    {"IconFromAProgram", {}, true, true, {}},
    {"VersionInformation",
     {L"", L"", false, L"", 1252, 0, L"", L"", false, false, L"", L"", L"2.5", L"\u0413\u043e\u0434 \u2014 Year",
      L"\u03a9\u03bc\u03ad\u03b3\u03b1", L"Pr\u00e4sentation \U0001F3AC", L"\u00a9 2024"},
     false,
     true,
     {L"--version", L"2.5", L"--product-name", L"\u0413\u043e\u0434 \u2014 Year", L"--company",
      L"\u03a9\u03bc\u03ad\u03b3\u03b1", L"--description", L"Pr\u00e4sentation \U0001F3AC", L"--copyright",
      L"\u00a9 2024"}},
};

TEST_F(PackagerWindowTest, BuildsWhatPacktoolBuildsForEachRow) {
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  // Alike names in two folders: version information records the file's name.
  ASSERT_TRUE(harness::MakeDir(harness::Join(folder_, "window")));
  ASSERT_TRUE(harness::MakeDir(harness::Join(folder_, "packtool")));
  int number = 0;
  for (const SettingsRow& row : kRows) {
    SCOPED_TRACE(row.name);
    std::string name = "show-" + std::to_string(++number) + ".exe";
    std::string fromWindow = harness::Join(harness::Join(folder_, "window"), name);
    std::string fromPacktool = harness::Join(harness::Join(folder_, "packtool"), name);
    WindowSettings settings = row.window;
    settings.projector = Wide(projector_);
    settings.song = row.withSong ? Wide(song_) : L"";
    std::wstring icon = Wide(harness::Join(harness::BinDir(), kIconProgram));
    settings.icon = row.withIcon ? icon : L"";
    settings.output = Wide(fromWindow);
    window.Apply(settings);
    EXPECT_TRUE(window.AwaitPreview()) << Utf8(window.Text(IDC_ICON_HINT));
    BuildOutcome outcome = window.Build();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.box, L"");

    std::vector<std::wstring> args = {L"build", L"--projector", Wide(projector_), L"-o", Wide(fromPacktool)};
    if (row.withSong) args.insert(args.end(), {L"--song", Wide(song_)});
    if (row.withIcon) args.insert(args.end(), {L"--icon", icon});
    args.insert(args.end(), row.typed.begin(), row.typed.end());
    RunResult packtool = RunPacktool(args);
    ASSERT_EQ(packtool.exitCode, 0u) << packtool.err;

    std::string built = harness::ReadFileBytes(fromWindow);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == harness::ReadFileBytes(fromPacktool)) << "the two files differ";
    std::string music = row.withSong ? std::string(", song played ") + (row.window.loop ? "in a loop" : "once") + ", MIDI" : "";
    EXPECT_EQ(outcome.status, Wide("Wrote " + fromWindow + " (" + std::to_string(built.size()) + " bytes" + music + ")."));
    EXPECT_TRUE(window.Enabled(IDOK));
  }
  EXPECT_TRUE(window.Close());
}

// Refused at the field in the window's own words, with the field focused,
// and nothing written.
struct RefusalRow {
  const char* name;
  void (*change)(WindowSettings*);
  int hint;
  int focused;
  const wchar_t* message;
};

const RefusalRow kRefusals[] = {
    {"NoProjector", [](WindowSettings* s) { s->projector.clear(); }, IDC_PROJECTOR_HINT, IDC_PROJECTOR,
     L"Choose the projector program to package."},
    {"XNotANumber", [](WindowSettings* s) { s->placement = IDC_AT; s->x = L"1O0"; s->y = L"5"; }, IDC_POSITION_HINT,
     IDC_X, L"X must be a whole number, such as 100 or -20."},
    {"TitleNotInCodePage", [](WindowSettings* s) { s->title = L"\u03a9mega"; }, IDC_TITLE_HINT, IDC_TITLE,
     L"The title's \"\u03a9\" has no place in code page 1252: change the title or the code page."},
    {"NoOutput", [](WindowSettings* s) { s->output.clear(); }, IDC_OUTPUT_HINT, IDC_OUTPUT,
     L"Choose where to save the packaged file."},
    // The version fields are refused in packtool's own words.
    {"VersionNotNumbers", [](WindowSettings* s) { s->version = L"1.x"; }, IDC_VERSION_HINT, IDC_VERSION,
     L"the version '1.x' is not one to four whole numbers from 0 to 65535 with dots between them, such as 1.2.0.0"},
    {"CopyrightTooLong", [](WindowSettings* s) { s->copyright = std::wstring(256, L'\u00a9'); }, IDC_VERSION_HINT,
     IDC_COPYRIGHT, L"the copyright has 256 characters; at most 255 fit"},
};

TEST_F(PackagerWindowTest, RefusesInvalidFieldsAtTheFieldAndWritesNothing) {
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  std::string output = harness::Join(folder_, "show.exe");
  for (const RefusalRow& row : kRefusals) {
    SCOPED_TRACE(row.name);
    WindowSettings settings;
    settings.projector = Wide(projector_);
    settings.output = Wide(output);
    row.change(&settings);
    window.Apply(settings);
    BuildOutcome outcome = window.Build();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.box, L"");
    EXPECT_EQ(window.Text(row.hint), row.message);
    HWND focused = window.FocusedControl();
    EXPECT_EQ(GetDlgCtrlID(focused), row.focused);
    EXPECT_EQ(harness::ListTree(folder_), (std::vector<std::string>{"movie.exe", "tune.mid"}));
  }
  EXPECT_TRUE(window.Close());
}

// A song of another kind, whatever its name: packtool's words under the
// song field, as soon as it is dropped and again when a build is asked for.
TEST_F(PackagerWindowTest, RefusesASongOfAnotherKindUnderItsField) {
  std::string notes = harness::Join(folder_, "notes.mp3");
  ASSERT_TRUE(harness::WriteFileBytes(notes, "Play the tune at the start."));
  std::string output = harness::Join(folder_, "show.exe");
  RunResult packtool = RunPacktool({L"build", L"--projector", Wide(projector_), L"--song", Wide(notes), L"--play",
                                    L"once", L"-o", Wide(output)});
  ASSERT_EQ(packtool.exitCode, 1u);
  EXPECT_EQ(packtool.out, "");

  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(window.Drop(Wide(notes)));
  for (DWORD waited = 0; waited < 30000 && window.Text(IDC_SONG).empty(); waited += 100) Sleep(100);
  EXPECT_EQ(window.Text(IDC_SONG), Wide(notes));
  EXPECT_EQ(L"packtool: " + window.Text(IDC_SONG_HINT) + L"\n", Wide(packtool.err));

  WindowSettings settings;
  settings.projector = Wide(projector_);
  settings.song = Wide(notes);
  settings.output = Wide(output);
  window.Apply(settings);
  BuildOutcome outcome = window.Build();
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.box, L"");
  EXPECT_EQ(outcome.status, L"Not built: see the field marked in red.");
  EXPECT_EQ(L"packtool: " + window.Text(IDC_SONG_HINT) + L"\n", Wide(packtool.err));
  EXPECT_EQ(GetDlgCtrlID(window.FocusedControl()), IDC_SONG);
  EXPECT_FALSE(harness::FileExists(output));
  EXPECT_TRUE(window.Close());
}

// The projector told by its content, as build tells it: a DLL refused under
// the projector field when dropped and when a build is asked for; a console
// program built, with build's note under the field.
TEST_F(PackagerWindowTest, TellsTheProjectorUnderItsField) {
  fixture::ProgramHeaders dll;
  dll.characteristics |= 0x2000;
  fixture::ProgramHeaders console;
  console.subsystem = 3;
  const struct {
    const char* name;
    std::string bytes;
    bool built;
  } kCases[] = {{"DLL", fixture::Program(5000, 3, dll), false}, {"console program", fixture::Program(5000, 3, console), true}};
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string projector = harness::Join(folder_, std::string(c.built ? "console" : "library") + ".exe");
    std::string output = harness::Join(folder_, "show.exe");
    ASSERT_TRUE(harness::WriteFileBytes(projector, c.bytes));
    RunResult packtool = RunPacktool({L"build", L"--projector", Wide(projector), L"-o", Wide(output)});
    ASSERT_EQ(packtool.exitCode, c.built ? 0u : 1u) << packtool.err;
    DeleteFileA(output.c_str());
    // build's one line: the refusal after "packtool: ", or the note after "note: ".
    std::string said = c.built ? packtool.out.substr(packtool.out.find("note: ") + 6) : packtool.err.substr(10);
    said.pop_back();

    ASSERT_TRUE(window.Drop(Wide(projector)));
    for (DWORD waited = 0; waited < 30000 && window.Text(IDC_PROJECTOR) != Wide(projector); waited += 100) Sleep(100);
    EXPECT_EQ(window.Text(IDC_PROJECTOR_HINT), Wide(said));

    WindowSettings settings;
    settings.projector = Wide(projector);
    settings.output = Wide(output);
    window.Apply(settings);
    BuildOutcome outcome = window.Build();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.box, L"");
    EXPECT_EQ(window.Text(IDC_PROJECTOR_HINT), Wide(said));
    EXPECT_EQ(harness::FileExists(output), c.built);
    if (!c.built) {
      EXPECT_EQ(outcome.status, L"Not built: see the field marked in red.");
      EXPECT_EQ(GetDlgCtrlID(window.FocusedControl()), IDC_PROJECTOR);
    }
    DeleteFileA(output.c_str());
  }
  EXPECT_TRUE(window.Close());
}

// Files the window cannot check: packtool's own one-line text in a box.
TEST_F(PackagerWindowTest, ShowsPacktoolsMessageWhenTheBuildFails) {
  ASSERT_TRUE(harness::WriteFileBytes(harness::Join(folder_, "empty.exe"), ""));
  std::string notAPicture = harness::Join(folder_, "notes.png");
  ASSERT_TRUE(harness::WriteFileBytes(notAPicture, "only words"));
  struct Case {
    const char* name;
    std::string projector;
    std::string icon;
  };
  const Case cases[] = {{"Missing", harness::Join(folder_, "missing.exe"), ""},
                        {"Empty", harness::Join(folder_, "empty.exe"), ""},
                        {"Folder", folder_, ""},
                        {"IconNoPicture", projector_, notAPicture}};
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  std::string output = harness::Join(folder_, "show.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSettings settings;
    settings.projector = Wide(c.projector);
    settings.icon = Wide(c.icon);
    settings.output = Wide(output);
    window.Apply(settings);
    std::vector<std::wstring> args = {L"build", L"--projector", Wide(c.projector), L"-o", Wide(output)};
    if (!c.icon.empty()) {
      args.insert(args.end(), {L"--icon", Wide(c.icon)});
      // The preview has already said what the build will say.
      EXPECT_FALSE(window.AwaitPreview());
    }
    BuildOutcome outcome = window.Build();
    ASSERT_TRUE(outcome.ended);
    RunResult packtool = RunPacktool(args);
    ASSERT_EQ(packtool.exitCode, 1u);
    EXPECT_EQ(packtool.out, "");
    if (!c.icon.empty()) EXPECT_EQ(L"packtool: " + window.Text(IDC_ICON_HINT) + L"\n", Wide(packtool.err));
    EXPECT_EQ(L"packtool: " + outcome.box + L"\n", Wide(packtool.err));
    EXPECT_EQ(outcome.status, L"Nothing was written.");
    EXPECT_FALSE(harness::FileExists(output));
  }
  EXPECT_TRUE(window.Close());
}

// A packaged file dropped on the window fills the fields as its header
// says, its icon field with the launcher's picture and its version fields
// with the launcher's version information; built again with a new title, it
// equals packtool's build with that title, picture and version information.
TEST_F(PackagerWindowTest, LoadsAPackagedFilesSettings) {
  std::string original = harness::Join(folder_, "show.exe");
  RunResult made = RunPacktool({L"build", L"--projector", Wide(projector_), L"--song", Wide(song_), L"--play",
                                L"loop", L"--title", L"First cut", L"--at", L"100,-20", L"--maximize",
                                L"--variant", L"nine", L"--icon", Wide(harness::Join(harness::BinDir(), "base-six.exe")),
                                L"--version", L"1.2", L"--company", L"\u03a9\u03bc\u03ad\u03b3\u03b1",
                                L"-o", Wide(original)});
  ASSERT_EQ(made.exitCode, 0u) << made.err;

  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(window.Drop(Wide(original)));
  for (DWORD waited = 0; waited < 30000 && window.Text(IDC_TITLE).empty(); waited += 100) Sleep(100);
  EXPECT_EQ(window.Text(IDC_TITLE), L"First cut");
  EXPECT_TRUE(window.Checked(IDC_AT));
  EXPECT_EQ(window.Text(IDC_X), L"100");
  EXPECT_EQ(window.Text(IDC_Y), L"-20");
  EXPECT_TRUE(window.Checked(IDC_MAXIMIZE));
  EXPECT_TRUE(window.Checked(IDC_NINE));
  EXPECT_TRUE(window.Checked(IDC_PLAY_LOOP));
  EXPECT_EQ(window.Text(IDC_OUTPUT), Wide(original));
  EXPECT_EQ(window.Text(IDC_VERSION), L"1.2.0.0");
  EXPECT_EQ(window.Text(IDC_COMPANY), L"\u03a9\u03bc\u03ad\u03b3\u03b1");
  EXPECT_EQ(window.Text(IDC_PRODUCT_NAME), L"");
  EXPECT_EQ(harness::ReadFileBytes(Utf8(window.Text(IDC_PROJECTOR))), kProjectorBytes);
  EXPECT_EQ(harness::ReadFileBytes(Utf8(window.Text(IDC_SONG))), kSongBytes);
  // Named for its format, not by the launcher's "Midi.mid".
  std::wstring song = window.Text(IDC_SONG);
  EXPECT_EQ(song.substr(song.find_last_of(L'\\') + 1), L"song.mid");
  // The author's picture comes back as an .ico file taken from the launcher.
  std::wstring icon = window.Text(IDC_ICON_FILE);
  ASSERT_FALSE(icon.empty());
  EXPECT_TRUE(window.AwaitPreview()) << Utf8(window.Text(IDC_ICON_HINT));

  std::string rebuilt = harness::Join(folder_, "second.exe");
  window.SetText(IDC_TITLE, L"Second cut");
  window.SetText(IDC_OUTPUT, Wide(rebuilt));
  BuildOutcome outcome = window.Build();
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.box, L"");
  ASSERT_TRUE(harness::MakeDir(harness::Join(folder_, "expected")));
  std::string expected = harness::Join(harness::Join(folder_, "expected"), "second.exe");
  RunResult packtool = RunPacktool({L"build", L"--projector", Wide(projector_), L"--song", Wide(song_), L"--play",
                                    L"loop", L"--title", L"Second cut", L"--at", L"100,-20", L"--maximize",
                                    L"--variant", L"nine", L"--icon", icon, L"--version", L"1.2.0.0", L"--company",
                                    L"\u03a9\u03bc\u03ad\u03b3\u03b1", L"-o", Wide(expected)});
  ASSERT_EQ(packtool.exitCode, 0u) << packtool.err;
  EXPECT_TRUE(harness::ReadFileBytes(rebuilt) == harness::ReadFileBytes(expected)) << "the two files differ";
  // The extracted files live as long as the window.
  std::string unpacked = Utf8(window.Text(IDC_PROJECTOR));
  unpacked.resize(unpacked.find_last_of('\\'));
  EXPECT_TRUE(harness::DirExists(unpacked));
  EXPECT_TRUE(window.Close());
  EXPECT_FALSE(harness::DirExists(unpacked));
}

// Dropped on the program's icon, the file comes as the command line's
// argument and takes the same way in.
TEST_F(PackagerWindowTest, LoadsAPackagedFileNamedOnTheCommandLine) {
  std::string original = harness::Join(folder_, "show.exe");
  RunResult made = RunPacktool({L"build", L"--projector", Wide(projector_), L"--title", L"From the icon",
                                L"--keep-position", L"-o", Wide(original)});
  ASSERT_EQ(made.exitCode, 0u) << made.err;
  PackagerWindow window;
  ASSERT_TRUE(window.Start(Wide(original)));
  EXPECT_EQ(window.Text(IDC_TITLE), L"From the icon");
  EXPECT_TRUE(window.Checked(IDC_KEEP));
  EXPECT_EQ(window.Text(IDC_SONG), L"");
  EXPECT_FALSE(window.Enabled(IDC_PLAY_LOOP));
  EXPECT_TRUE(window.Close());
}

// A file of our launcher whose package is cut short: packtool's reason in a
// box, and the fields as they were.
TEST_F(PackagerWindowTest, RefusesABrokenPackagedFile) {
  std::string broken = harness::Join(folder_, "broken.exe");
  RunResult made = RunPacktool({L"build", L"--projector", Wide(projector_), L"--title", L"Cut", L"-o", Wide(broken)});
  ASSERT_EQ(made.exitCode, 0u) << made.err;
  std::string bytes = harness::ReadFileBytes(broken);
  ASSERT_TRUE(harness::WriteFileBytes(broken, bytes.substr(0, bytes.size() - 1000)));
  RunResult extract = RunPacktool({L"extract", Wide(broken), L"-d", Wide(harness::Join(folder_, "unpacked"))});
  ASSERT_EQ(extract.exitCode, 1u);
  EXPECT_EQ(extract.out, "");

  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(window.Drop(Wide(broken)));
  EXPECT_EQ(L"packtool: " + window.AwaitBox(30000) + L"\n", Wide(extract.err));
  EXPECT_EQ(window.Text(IDC_TITLE), L"");
  EXPECT_EQ(window.Text(IDC_PROJECTOR), L"");
  EXPECT_TRUE(window.Close());
}

// The access key a control's text marks with "&", or 0.
wchar_t AccessKey(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == L'&' && text[i + 1] != L'&') return towlower(text[i + 1]);
    if (text[i] == L'&') ++i;
  }
  return 0;
}

bool IsStatic(HWND control) {
  wchar_t name[32] = {};
  GetClassNameW(control, name, 32);
  return _wcsicmp(name, L"Static") == 0;
}

// Keyboard alone: every field and button is reached by a key of its own, its
// text's or its label's (a radio group's, for the group), all different;
// Enter builds and Escape closes, the keys of the default and cancel
// buttons; Enter in a field builds.
TEST_F(PackagerWindowTest, WorksFromTheKeyboard) {
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  std::map<wchar_t, std::wstring> keys;
  HWND label = nullptr;  // the static text just before, in tab order
  for (HWND control = GetWindow(window.Dialog(), GW_CHILD); control != nullptr;
       control = GetWindow(control, GW_HWNDNEXT)) {
    std::wstring text = window.Text(control);
    wchar_t key = AccessKey(text);
    if (key != 0) {
      EXPECT_TRUE(keys.emplace(key, text).second) << Utf8(text) << " shares its key with " << Utf8(keys[key]);
    }
    if (IsStatic(control)) {
      label = control;
      continue;
    }
    LONG style = GetWindowLongW(control, GWL_STYLE);
    int id = GetDlgCtrlID(control);
    bool reached = (style & WS_TABSTOP) == 0 || key != 0 || id == IDOK || id == IDCANCEL ||
                   (label != nullptr && AccessKey(window.Text(label)) != 0);
    EXPECT_TRUE(reached) << "control " << id << " '" << Utf8(text) << "' has no access key";
    label = nullptr;
  }
  EXPECT_EQ(GetWindowLongW(GetDlgItem(window.Dialog(), IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  // A label's key leads to its field, a group label's to the group, a
  // choice's key chooses it.
  const struct {
    wchar_t key;
    int focused;
  } kPressed[] = {{L'j', IDC_PROJECTOR}, {L'l', IDC_CENTRE},   {L'n', IDC_PRODUCT_NAME}, {L'u', IDC_MAX_RUN},
                  {L'f', IDC_INCLUDE},   {L'k', IDC_OUTPUT},   {L'9', IDC_NINE},         {L'h', IDC_COPYRIGHT}};
  for (const auto& pressed : kPressed) {
    EXPECT_EQ(window.PressAccessKey(pressed.key, pressed.focused), pressed.focused)
        << "Alt+" << static_cast<char>(pressed.key);
  }
  EXPECT_TRUE(window.Checked(IDC_NINE));

  std::string output = harness::Join(folder_, "typed.exe");
  WindowSettings settings;
  settings.projector = Wide(projector_);
  settings.title = L"Enter";
  settings.output = Wide(output);
  window.Apply(settings);
  window.PressKey(IDC_TITLE, VK_RETURN);
  auto built = [](void* path) { return harness::FileExists(*static_cast<std::string*>(path)); };
  EXPECT_TRUE(harness::WaitUntil(60000, built, &output));
  window.PressKey(IDC_TITLE, VK_ESCAPE);
  EXPECT_TRUE(window.HasEnded(60000));
}

// A build over an existing file asks first, Windows' way, No by default:
// No keeps the file and resets the progress; Yes replaces it. A file this
// window has just written is replaced again without asking.
TEST_F(PackagerWindowTest, AsksBeforeReplacingAFile) {
  std::string output = harness::Join(folder_, "show.exe");
  ASSERT_TRUE(harness::WriteFileBytes(output, "an older show"));
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  WindowSettings settings;
  settings.projector = Wide(projector_);
  settings.output = Wide(harness::Join(folder_, "first.exe"));
  window.Apply(settings);
  ASSERT_EQ(window.Build().question, L"");
  EXPECT_EQ(window.Progress(), 1000);

  settings.output = Wide(output);
  window.Apply(settings);
  BuildOutcome kept = window.Build(IDOK, IDNO);
  ASSERT_TRUE(kept.ended);
  EXPECT_EQ(kept.question, Wide(output) + L" already exists.\nDo you want to replace it?");
  EXPECT_TRUE(kept.noIsDefault);
  EXPECT_EQ(kept.status, Wide("Not built: " + output + " was kept as it is."));
  EXPECT_EQ(harness::ReadFileBytes(output), "an older show");
  EXPECT_EQ(window.Progress(), 0);
  EXPECT_EQ(GetDlgCtrlID(window.FocusedControl()), IDC_OUTPUT);

  BuildOutcome replaced = window.Build(IDOK, IDYES);
  ASSERT_TRUE(replaced.ended);
  EXPECT_NE(replaced.question, L"");
  EXPECT_EQ(replaced.box, L"");
  EXPECT_EQ(harness::ReadFileBytes(output), harness::ReadFileBytes(harness::Join(folder_, "first.exe")));

  window.SetText(IDC_TITLE, L"Again");
  BuildOutcome again = window.Build();
  EXPECT_EQ(again.question, L"");
  EXPECT_EQ(again.status.rfind(L"Wrote ", 0), 0u) << Utf8(again.status);
  EXPECT_TRUE(window.Close());
}

// A build refused at a field leaves no full progress bar beside it.
TEST_F(PackagerWindowTest, ARefusedBuildResetsTheProgress) {
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  WindowSettings settings;
  settings.projector = Wide(projector_);
  settings.output = Wide(harness::Join(folder_, "show.exe"));
  window.Apply(settings);
  ASSERT_EQ(window.Build().box, L"");
  ASSERT_EQ(window.Progress(), 1000);
  window.SetText(IDC_MAX_RUN, L"soon");
  BuildOutcome refused = window.Build();
  EXPECT_EQ(refused.status, L"Not built: see the field marked in red.");
  EXPECT_EQ(window.Progress(), 0);
  EXPECT_TRUE(window.Close());
}

// The longest words the library has for the fields and for a build, each
// shown whole: the window grows under a hint or a status line that needs
// more lines, and nothing is pushed out of it.
TEST_F(PackagerWindowTest, ShowsTheLongestMessagesWhole) {
  // A path near the system's limit, with no blank to wrap at.
  std::string deep = folder_;
  while (deep.size() < 180) {
    deep = harness::Join(deep, "presentations-of-the-year");
    ASSERT_TRUE(harness::MakeDir(deep));
  }
  std::string notes = harness::Join(deep, "notes.mp3");
  ASSERT_TRUE(harness::WriteFileBytes(notes, "Play the tune at the start."));
  std::string refused = harness::Join(deep, "bundle");
  ASSERT_TRUE(harness::MakeDir(refused));
  ASSERT_TRUE(harness::WriteFileBytes(harness::Join(refused, "caf\xC3\xA9.txt"), "menu"));
  std::string song = harness::Join(deep, "tune.mid");
  ASSERT_TRUE(harness::WriteFileBytes(song, kSongBytes));

  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  EXPECT_EQ(window.TextsNotShownWhole(), std::vector<std::wstring>{});
  RECT before;
  GetWindowRect(window.Dialog(), &before);
  struct Step {
    const char* name;
    void (*change)(WindowSettings*, const std::string& deep);
    int shown;  // the control that holds the long text
  };
  const Step steps[] = {
      {"not a song", [](WindowSettings* s, const std::string& d) { s->song = Wide(harness::Join(d, "notes.mp3")); },
       IDC_SONG_HINT},
      {"title", [](WindowSettings* s, const std::string&) { s->title = L"\u03a9\u03a9"; }, IDC_TITLE_HINT},
      {"version", [](WindowSettings* s, const std::string&) { s->version = L"1." + std::wstring(200, L'9'); },
       IDC_VERSION_HINT},
      {"max run", [](WindowSettings* s, const std::string&) { s->maxRun = L"99999999999h"; }, IDC_MAX_RUN_HINT},
      {"a name the launcher refuses",
       [](WindowSettings* s, const std::string& d) { s->include = Wide(harness::Join(d, "bundle")); },
       IDC_INCLUDE_HINT},
      {"written",
       [](WindowSettings* s, const std::string& d) {
         s->song = Wide(harness::Join(d, "tune.mid"));
         s->loop = true;
       },
       IDC_STATUS},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    WindowSettings settings;
    settings.projector = Wide(projector_);
    settings.output = Wide(harness::Join(deep, "show-packaged.exe"));
    step.change(&settings, deep);
    window.Apply(settings);
    BuildOutcome outcome = window.Build();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.box, L"");
    EXPECT_NE(window.Text(step.shown), L"");
    EXPECT_EQ(window.TextsNotShownWhole(), std::vector<std::wstring>{});
  }
  // Grown for a long status line, and back to its own size for a short one.
  RECT grown;
  GetWindowRect(window.Dialog(), &grown);
  EXPECT_GT(grown.bottom - grown.top, before.bottom - before.top);
  window.SetText(IDC_OUTPUT, L"");
  window.Build();
  RECT after;
  GetWindowRect(window.Dialog(), &after);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

  // A build that ends while the window is minimised: restored, it has the
  // room the status line needs.
  auto iconic = [](void* dialog) { return IsIconic(static_cast<HWND>(dialog)) != FALSE; };
  auto restored = [](void* dialog) { return IsIconic(static_cast<HWND>(dialog)) == FALSE; };
  ShowWindowAsync(window.Dialog(), SW_MINIMIZE);
  ASSERT_TRUE(harness::WaitUntil(10000, iconic, window.Dialog()));
  window.SetText(IDC_OUTPUT, Wide(harness::Join(deep, "show-packaged.exe")));
  EXPECT_EQ(window.Build().status.rfind(L"Wrote ", 0), 0u);
  ShowWindowAsync(window.Dialog(), SW_RESTORE);
  ASSERT_TRUE(harness::WaitUntil(10000, restored, window.Dialog()));
  Sleep(500);
  EXPECT_EQ(window.TextsNotShownWhole(), std::vector<std::wstring>{});
  EXPECT_TRUE(window.Close());
}

// The run limit and the folder to include, built in the window as packtool
// builds them, read back from the record, and taken back from the package.
TEST_F(PackagerWindowTest, BuildsAndLoadsTheRunLimitAndTheIncludedFolder) {
  std::string included = harness::Join(folder_, "show files");
  ASSERT_TRUE(harness::MakeDir(included));
  ASSERT_TRUE(harness::MakeDir(harness::Join(included, "levels")));
  ASSERT_TRUE(harness::WriteFileBytes(harness::Join(included, "movie.flv"), std::string(5000, 'm')));
  ASSERT_TRUE(harness::WriteFileBytes(harness::Join(harness::Join(included, "levels"), "one.xml"), "<level/>"));
  ASSERT_TRUE(harness::MakeDir(harness::Join(folder_, "packtool")));
  std::string fromWindow = harness::Join(folder_, "show.exe");
  std::string fromPacktool = harness::Join(harness::Join(folder_, "packtool"), "show.exe");

  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  // A folder dropped on the window is the folder to include.
  ASSERT_TRUE(window.Drop(Wide(included)));
  for (DWORD waited = 0; waited < 30000 && window.Text(IDC_INCLUDE).empty(); waited += 100) Sleep(100);
  EXPECT_EQ(window.Text(IDC_INCLUDE), Wide(included));
  WindowSettings settings;
  settings.projector = Wide(projector_);
  settings.maxRun = L"10m";
  settings.include = Wide(included);
  settings.output = Wide(fromWindow);
  window.Apply(settings);
  BuildOutcome outcome = window.Build();
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.box, L"");
  RunResult packtool = RunPacktool({L"build", L"--projector", Wide(projector_), L"--max-run", L"10m", L"--include",
                                    Wide(included), L"-o", Wide(fromPacktool)});
  ASSERT_EQ(packtool.exitCode, 0u) << packtool.err;
  EXPECT_TRUE(harness::ReadFileBytes(fromWindow) == harness::ReadFileBytes(fromPacktool)) << "the two files differ";

  RunResult shown = RunPacktool({L"show", Wide(fromWindow), L"--json"});
  ASSERT_EQ(shown.exitCode, 0u) << shown.err;
  EXPECT_NE(shown.out.find("\"max_run\": 600"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\"levels/one.xml\""), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\"movie.flv\""), std::string::npos) << shown.out;

  // Dropped back: the limit in the same words, the files in a folder of their own.
  ASSERT_TRUE(window.Drop(Wide(fromWindow)));
  for (DWORD waited = 0; waited < 30000 && window.Text(IDC_MAX_RUN).empty(); waited += 100) Sleep(100);
  EXPECT_EQ(window.Text(IDC_MAX_RUN), L"10m");
  std::string loaded = Utf8(window.Text(IDC_INCLUDE));
  EXPECT_EQ(harness::ListTree(loaded), harness::ListTree(included));
  EXPECT_EQ(harness::ReadFileBytes(harness::Join(harness::Join(loaded, "levels"), "one.xml")), "<level/>");
  EXPECT_TRUE(window.Close());
}

// The look of the system's current controls and the system's DPI come from
// the manifest the program carries.
TEST(PackagerProgram, CarriesItsManifest) {
  HMODULE image = LoadLibraryExA(harness::Join(harness::BinDir(), "packager.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  ASSERT_NE(found, nullptr);
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, found))), SizeofResource(image, found));
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAwareness"), std::string::npos);
  FreeLibrary(image);
}

// "Build and run" starts the packaged file from its folder: the stand-in
// projector inside it reports the title the launcher gave its window.
TEST_F(PackagerWindowTest, BuildAndRunStartsThePackagedFile) {
  std::string projector = harness::Join(harness::BinDir(), "projector.exe");
  // Long enough for a slow machine to title the window before the report.
  standin::SetBehaviour(folder_, {{"close_after_ms", "6000"}});
  harness::RemoveTree(harness::WorkRoot());
  PackagerWindow window;
  ASSERT_TRUE(window.Start());
  WindowSettings settings;
  settings.projector = Wide(projector);
  settings.title = L"Built and run";
  settings.output = Wide(harness::Join(folder_, "run-me.exe"));
  window.Apply(settings);
  BuildOutcome outcome = window.Build(IDC_BUILD_RUN);
  ASSERT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.box, L"");
  // The stand-in writes its report as it ends; the packaged file ends after it.
  auto running = [](void*) { return harness::ProcessesNamed("run-me.exe").empty(); };
  auto started = [](void*) { return !harness::ProcessesNamed("run-me.exe").empty(); };
  harness::WaitUntil(60000, started, nullptr);
  EXPECT_TRUE(harness::WaitUntil(60000, running, nullptr));
  standin::Report report = standin::ReadReport(folder_, 1);
  ASSERT_TRUE(report.present);
  EXPECT_EQ(report.Get("title"), "Built and run");
  EXPECT_EQ(_stricmp(report.Get("current_dir").c_str(), folder_.c_str()), 0);
  EXPECT_TRUE(window.Close());
}

}  // namespace
