// Our programs as users keep them: in a Downloads folder, on a USB stick,
// where anyone may have left a DLL of a common name beside them or in the
// folder they are started from. Wine takes its own DLLs first, so each
// planted name is made native-first, as Windows would look for it: in the
// program's folder, then the system folder, then the current folder. Each
// program runs as a user would run it, to its normal end, and none of the
// planted DLLs (which leave a marker file when loaded) may be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "harness.h"
#include "package_fixture.h"
#include "packager_driver.h"
#include "resource.h"
#include "smf_writer.h"
#include "standin.h"

namespace {

using harness::Join;

// Common names that programs and the system's own DLLs load at run time,
// and every name that Wine's loader (WINEDEBUG=+pid,+loaddll) shows the
// launcher, the projector, the player, packtool.exe and packager.exe loading
// in these runs, Wine's own drivers included. Left out are:
// - the DLLs Windows maps from its list of known DLLs, and the system DLLs
//   those import, which Windows never looks for beside a program: kernel32,
//   kernelbase, msvcrt, ucrtbase, user32, win32u, gdi32, advapi32, sechost,
//   imm32, shell32, shlwapi, shcore, ole32, oleaut32, combase, rpcrt4;
// - msimg32, which Wine's own uxtheme delay-loads for the packager's window.
// Wine resolves its own DLLs' delay imports with the program's original
// search path, whatever the program restricted it to: ole32 for its shell32
// (the "fscommand" copy) and msimg32 for its uxtheme come from beside the
// program there, and no program can change that. setupapi stays, although
// Windows knows it, as nothing of ours loads it.
const char* const kPlantedFiles[] = {
    "version.dll",  "uxtheme.dll",  "dwmapi.dll",   "cryptbase.dll", "propsys.dll",   "profapi.dll",
    "userenv.dll",  "winmm.dll",    "comctl32.dll", "apphelp.dll",   "shfolder.dll",  "setupapi.dll",
    "sspicli.dll",  "cryptsp.dll",  "wintrust.dll", "dbghelp.dll",   "secur32.dll",   "mciseq.dll",
    "midimap.dll",  "mmdevapi.dll", "msacm32.dll",  "zlib1.dll",     "msacm32.drv",   "winealsa.drv",
    "winepulse.drv", "winex11.drv",
};

// A real song, so that the player's sequencer loads all it needs.
std::string Song() {
  std::vector<uint8_t> bytes = midiwrite::WriteSong(midiwrite::TestSong());
  return std::string(bytes.begin(), bytes.end());
}

class PlantedDlls : public PackagedRunTest {
 protected:
  void SetUp() override {
    PackagedRunTest::SetUp();
    // Programs live in the scratch folder; runs start in the working folder.
    for (const std::string& folder : {scratch_, workingDir_})
      for (const char* file : kPlantedFiles)
        ASSERT_TRUE(CopyFileW(harness::Wide(Join(harness::BinDir(), "planted.dll")).c_str(),
                              harness::Wide(Join(folder, file)).c_str(), FALSE));
    // Wine takes WINEDLLOVERRIDES from the environment a program was started
    // with, not from the block a Windows parent hands on; its registry key is
    // read by every program it starts from now on, children included.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverridesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &overrides_,
                              nullptr),
              ERROR_SUCCESS);
    const char kNativeFirst[] = "native,builtin";
    for (const char* file : kPlantedFiles)
      RegSetValueExA(overrides_, OverrideName(file).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst),
                     sizeof kNativeFirst);
  }
  void TearDown() override {
    if (overrides_ != nullptr) {
      for (const char* file : kPlantedFiles) RegDeleteValueA(overrides_, OverrideName(file).c_str());
      RegCloseKey(overrides_);
    }
    PackagedRunTest::TearDown();
  }

  // Wine names a DLL's load order by its name without ".dll", a driver's with
  // its extension.
  static std::string OverrideName(const std::string& file) {
    const std::string dll = ".dll";
    return file.compare(file.size() - dll.size(), dll.size(), dll) == 0 ? file.substr(0, file.size() - dll.size())
                                                                          : file;
  }

  // The planted DLLs that were loaded, by their markers.
  std::vector<std::string> LoadedPlants() const {
    std::vector<std::string> loaded;
    for (const std::string& folder : {scratch_, workingDir_})
      for (const char* file : kPlantedFiles)
        if (harness::FileExists(Join(folder, std::string(file) + ".loaded"))) loaded.push_back(Join(folder, file));
    return loaded;
  }

  // A copy of one of the build's programs in the scratch folder, beside the
  // planted DLLs.
  std::string ProgramBesidePlants(const std::string& name) const {
    std::string copy = Join(scratch_, name);
    EXPECT_TRUE(CopyFileW(harness::Wide(Join(harness::BinDir(), name)).c_str(), harness::Wide(copy).c_str(), FALSE));
    return copy;
  }

  std::string ProjectorAndSongInWorkingDir() const {
    harness::WriteFileBytes(Join(workingDir_, "tune.mid"), Song());
    std::string projector = Join(workingDir_, "movie.exe");
    harness::WriteFileBytes(projector, fixture::StandinProjector());
    return projector;
  }

  static constexpr char kOverridesKey[] = "Software\\Wine\\DllOverrides";
  HKEY overrides_ = nullptr;
};

TEST_F(PlantedDlls, PackagedFileShowsThePresentationPlaysAndEndsWithoutLoadingThem) {
  // The presentation's "fscommand" folder has the shell copy it.
  harness::MakeDir(Join(workingDir_, "fscommand"));
  harness::WriteFileBytes(Join(workingDir_, "fscommand\\notes.txt"), "notes");
  for (fixture::Variant variant : {core::Variant::kSix, core::Variant::kNine}) {
    SCOPED_TRACE(variant == core::Variant::kSix ? "six" : "nine");
    standin::SetBehaviour(workingDir_, {{"close_after_ms", kShortShowMs}});
    fixture::Package package = fixture::Presentation("Planted");
    package.variant = variant;
    package.header.musicMode = 2;
    package.song = Song();
    BackgroundPoll playerStarted([] { return !harness::ProcessesNamed("Midi.exe").empty(); }, 50);

    harness::RunResult result = RunPackage(package);
    EXPECT_FALSE(result.timedOut);
    ExpectNormalEnd(result);
    EXPECT_TRUE(playerStarted.Stop());
    standin::Report report = standin::ReadReport(workingDir_, 1);
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.Get("title"), "Planted");
    EXPECT_EQ(report.Get("visible"), "1");
    std::vector<std::string> files = report.List("files");
    EXPECT_NE(std::find(files.begin(), files.end(), "fscommand\\notes.txt"), files.end());
    EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
  }
}

TEST_F(PlantedDlls, PacktoolBuildsWithoutLoadingThem) {
  std::string projector = ProjectorAndSongInWorkingDir();
  harness::RunOptions options;
  options.currentDirectory = workingDir_;
  options.arguments = {"build", "--projector", projector, "--song", "tune.mid", "--play", "loop",
                       "--title",  "Planted",  "-o",        "built.exe"};
  options.captureOutput = true;
  harness::RunResult result = harness::RunAndAnswer(ProgramBesidePlants("packtool.exe"), options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.boxes.empty());
  EXPECT_EQ(result.out.rfind("wrote built.exe (", 0), 0u) << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_GT(harness::ReadFileBytes(Join(workingDir_, "built.exe")).size(), fixture::StandinProjector().size());
  EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
}

TEST_F(PlantedDlls, PackagerBuildsFromItsWindowWithoutLoadingThem) {
  std::string projector = ProjectorAndSongInWorkingDir();
  std::string output = Join(workingDir_, "built.exe");
  packager_test::PackagerWindow window;
  ASSERT_TRUE(window.Start(L"", harness::Wide(ProgramBesidePlants("packager.exe")), harness::Wide(workingDir_)));
  packager_test::WindowSettings settings;
  settings.projector = harness::Wide(projector);
  settings.song = harness::Wide(Join(workingDir_, "tune.mid"));
  settings.loop = true;
  settings.title = L"Planted";
  settings.output = harness::Wide(output);
  window.Apply(settings);
  packager_test::BuildOutcome outcome = window.Build();
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.box, L"");
  EXPECT_TRUE(window.Close());
  EXPECT_GT(harness::ReadFileBytes(output).size(), fixture::StandinProjector().size());
  EXPECT_EQ(LoadedPlants(), std::vector<std::string>{});
}

}  // namespace
