// A packaged file with version information, under Wine: a program reads its
// fields as Explorer's Details page does, through version.dll, and the file
// runs exactly as the one built without them.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "build_package.h"
#include "e2e_fixture.h"
#include "harness.h"
#include "icon_fixture.h"
#include "standin.h"

namespace {

using harness::Join;

struct Case {
  const char* name;
  fixture::Variant variant;
  bool icon;
  // The test name comes from name, through PrintTo and the instantiation's name generator.
  bool longest;  // texts as long as they may be: the relocations move
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Six", core::Variant::kSix, false, false},
    {"NineWithIcon", core::Variant::kNine, true, false},
    {"SixLongest", core::Variant::kSix, false, true},
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// In the longest set each version part fits in 16 bits, and each text repeats one non-ASCII
// character 255 times. 🎬 lies outside the Basic Multilingual Plane, so it becomes 510 UTF-16
// units.
launcher_resources::VersionFields Fields(bool longest) {
  launcher_resources::VersionFields fields;
  if (longest) {
    fields = {"65535.1.65535.2", Repeated("Ж", 255), Repeated("🎬", 255), Repeated("é", 255), Repeated("©", 255)};
  } else {
    fields = {"3.14", "Годовой отчёт", "Ωμέγα 株式会社", "Präsentation 🎬 mit Musik", "© 2024 Ωμέγα"};
  }
  return fields;
}

// What a program reads of a file's version information, as Explorer does.
struct ExplorerView {
  bool read = false;
  VS_FIXEDFILEINFO fixed = {};
  WORD language = 0;
  WORD codePage = 0;
  std::map<std::string, std::wstring> strings;
};

// Follows the version.dll order: size, data, fixed block, translation, then strings. Any failure
// returns a view with read still false, so a partly read file never counts as read.
ExplorerView ReadAsExplorer(const std::string& path) {
  ExplorerView view;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(harness::Wide(path).c_str(), &handle);
  if (size == 0) return view;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(harness::Wide(path).c_str(), 0, size, data.data())) return view;
  void* value = nullptr;
  UINT length = 0;
  // The length check keeps the copy below from reading past a fixed block that is shorter than
  // expected.
  if (!VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof view.fixed) return view;
  view.fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4) return view;
  view.language = static_cast<WORD*>(value)[0];
  view.codePage = static_cast<WORD*>(value)[1];
  wchar_t table[32];
  wsprintfW(table, L"\\StringFileInfo\\%04x%04x\\", view.language, view.codePage);
  for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "OriginalFilename",
                          "ProductName", "ProductVersion", "InternalName"}) {
    std::wstring query = table + harness::Wide(key);
    // A string that is missing or empty is left out of the map. Because the expected map has no
    // InternalName, the test requires that key to be absent or empty.
    if (VerQueryValueW(data.data(), query.c_str(), &value, &length) && length > 0) {
      view.strings[key] = static_cast<const wchar_t*>(value);
    }
  }
  view.read = true;
  return view;
}

// What a run shows of itself through the stand-in's report; timings,
// process ids and the foreground vary and are left out.
const char* const kComparedKeys[] = {"exe", "command_line", "current_dir", "window", "title", "rect",
                                     "visible", "maximized", "files", "ended"};

class VersionedPackage : public PackagedRunTest, public testing::WithParamInterface<Case> {
 protected:
  // Built as packtool builds, through its own library.
  std::string Build(const std::string& name, bool withVersion) {
    packaging::BuildOptions options;
    options.projector = Join(scratch_, "projector.exe");
    options.launcher = Join(harness::BinDir(), std::string("base-") + core::VariantName(GetParam().variant) + ".exe");
    options.title = "Version";
    options.output = Join(scratch_, name);
    if (GetParam().icon) options.icon = Join(scratch_, "icon.png");
    if (withVersion) options.version = Fields(GetParam().longest);
    packaging::BuildSummary summary;
    std::string error;
    EXPECT_TRUE(packaging::BuildPackage(options, packaging::BuiltInImages(), nullptr, &summary, &error)) << error;
    return options.output;
  }

  void SetUp() override {
    PackagedRunTest::SetUp();
    harness::WriteFileBytes(Join(scratch_, "projector.exe"), fixture::StandinProjector());
    std::vector<uint8_t> png = icon_fixture::PngFile(icon_fixture::Artwork(128, {30, 90, 200}));
    harness::WriteFileBytes(Join(scratch_, "icon.png"), std::string(png.begin(), png.end()));
    standin::SetBehaviour(workingDir_, {{"close_after_ms", kShortShowMs}});
  }

  standin::Report Run(const std::string& path, harness::RunResult* result) {
    *result = RunBytes(harness::ReadFileBytes(path));
    return standin::ReadReport(workingDir_, 1);
  }
};

TEST_P(VersionedPackage, ExplorerReadsTheFieldsAndTheFileRunsAsBefore) {
  std::string versioned = Build("Jahresbericht 2024.exe", true);
  std::string plain = Build("plain.exe", false);
  launcher_resources::VersionFields fields = Fields(GetParam().longest);

  ExplorerView view = ReadAsExplorer(versioned);
  ASSERT_TRUE(view.read) << "no version information, error " << GetLastError();
  EXPECT_EQ(view.fixed.dwSignature, 0xFEEF04BDu);
  uint16_t parts[4] = {};
  // Unparsed parts stay 0: "3.14" gives 3, 14, 0, 0. "65535.1.65535.2" gives a file version of
  // 0xFFFF0001 and 0xFFFF0002.
  sscanf(fields.version.c_str(), "%hu.%hu.%hu.%hu", &parts[0], &parts[1], &parts[2], &parts[3]);
  EXPECT_EQ(view.fixed.dwFileVersionMS, static_cast<DWORD>(parts[0]) << 16 | parts[1]);
  EXPECT_EQ(view.fixed.dwFileVersionLS, static_cast<DWORD>(parts[2]) << 16 | parts[3]);
  EXPECT_EQ(view.fixed.dwProductVersionMS, view.fixed.dwFileVersionMS);
  EXPECT_EQ(view.fixed.dwProductVersionLS, view.fixed.dwFileVersionLS);
  EXPECT_EQ(view.fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(view.language, 0x0409);
  EXPECT_EQ(view.codePage, 1200);
  std::wstring version = harness::Wide(std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                                       std::to_string(parts[2]) + "." + std::to_string(parts[3]));
  std::map<std::string, std::wstring> expected = {
      {"CompanyName", harness::Wide(fields.company)},
      {"FileDescription", harness::Wide(fields.description)},
      {"FileVersion", version},
      {"LegalCopyright", harness::Wide(fields.copyright)},
      {"OriginalFilename", L"Jahresbericht 2024.exe"},
      {"ProductName", harness::Wide(fields.productName)},
      {"ProductVersion", version},
  };
  EXPECT_TRUE(view.strings == expected);
  // This repeats the map comparison key by key, so a failure names the field that differs.
  for (const auto& s : expected) EXPECT_EQ(view.strings[s.first], s.second) << s.first;
  EXPECT_FALSE(ReadAsExplorer(plain).read) << "the plain build has version information";

  harness::RunResult plainRun, versionedRun;
  standin::Report before = Run(plain, &plainRun);
  // The work root is cleared between the runs, so the versioned run starts as the plain one did;
  // the last check then shows that the versioned run removed it again.
  harness::RemoveTree(harness::WorkRoot());
  standin::Report after = Run(versioned, &versionedRun);
  ASSERT_TRUE(before.present);
  ASSERT_TRUE(after.present) << "the projector was started";
  EXPECT_EQ(after.Get("title"), "Version");
  EXPECT_FALSE(versionedRun.timedOut);
  EXPECT_EQ(versionedRun.exitCode, plainRun.exitCode);
  EXPECT_TRUE(versionedRun.boxes.empty());
  // Only the keys that do not vary from run to run are compared; any difference here means the
  // version data changed how the package runs.
  for (const char* key : kComparedKeys) EXPECT_EQ(after.Get(key), before.Get(key)) << key;
  EXPECT_FALSE(harness::DirExists(harness::WorkRoot()));
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionedPackage, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
