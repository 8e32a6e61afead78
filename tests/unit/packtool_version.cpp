// packtool build with version information, on the real launchers: the file
// keeps its length and every byte from the package offset on; show and
// rebase read it back; a launcher with it is still ours; what does not fit
// writes nothing.
#include <gtest/gtest.h>

#include "icon_fixture.h"
#include "launcher_fixture.h"
#include "little_endian.h"
#include "pe_image.h"
#include "version_launcher.h"
#include "packtool_test_support.h"

namespace {

using core::Variant;
using namespace packtool_test;

// Each option is followed by its value and the whole list is appended to a build. The values span
// Cyrillic, Greek, CJK and an emoji outside the Basic Multilingual Plane, so the stored strings
// must carry more than Latin-1. The single --version value is expected back as both the file and
// the product version.
const std::vector<std::string> kFields = {"--version",     "4.3.2.1",          "--product-name", "Годовой отчёт",
                                          "--company",     "Ωμέγα 株式会社",  "--description",  "Präsentation 🎬",
                                          "--copyright",   "© 2024 Ωμέγα"};


std::string LauncherPath(const char* file) { return std::string(WINDOWS_BIN_DIR) + "/" + file; }

class BuildWithVersion : public testing::TestWithParam<std::tuple<VariantCase, bool>> {
 protected:
  void SetUp() override {
    // The test is skipped unless both launcher files exist; the names read below are the same two
    // files that kVariants lists.
    if (!FileExists(LauncherPath(kVariants[0].file)) || !FileExists(LauncherPath(kVariants[1].file))) {
      GTEST_SKIP() << "the Windows build has not made the launchers";
    }
    six_ = ReadFile(LauncherPath("base-six.exe"));
    nine_ = ReadFile(LauncherPath("base-nine.exe"));
    // The images point into members of this fixture, so they stay valid for each Packtool call the
    // test makes. player_ is already filled by its member initializer before SetUp runs.
    images_ = {{six_.data(), six_.size()}, {nine_.data(), nine_.size()}, {player_.data(), player_.size()}};
    WriteFile(scratch_ / "projector.exe", ProgramBytes(3000, 1));
    WriteFile(scratch_ / "song.mid", MidiSong());
    WriteFile(scratch_ / "icon.png", icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0})));
  }

  Variant variant() const { return std::get<0>(GetParam()).variant; }
  bool withIcon() const { return std::get<1>(GetParam()); }

  // The variant is always passed explicitly, so the matching launcher in images_ is used. The icon
  // and version options are added only when asked for, so a plain build and a versioned build
  // differ only in the version options.
  Outcome Build(const std::string& out, bool withVersion) {
    std::vector<std::string> args = {"build", "--variant", core::VariantName(variant()), "--projector",
                                     scratch_ / "projector.exe", "--song", scratch_ / "song.mid", "--play", "once",
                                     "--title", "Version", "-o", out};
    if (withIcon()) args.insert(args.end(), {"--icon", scratch_ / "icon.png"});
    if (withVersion) args.insert(args.end(), kFields.begin(), kFields.end());
    return Packtool(args, images_);
  }

  ScratchFolder scratch_;
  Bytes six_, nine_;
  Bytes player_ = StandInPlayer();
  packaging::BuiltInImages images_;
};

std::string CaseName(const testing::TestParamInfo<std::tuple<VariantCase, bool>>& info) {
  // For example, the Six launcher with an icon is named "SixWithIcon", and Nine without one is
  // named "Nine".
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "WithIcon" : "");
}

TEST_P(BuildWithVersion, KeepsTheLengthAndEveryByteFromThePackageOffsetOn) {
  Outcome plain = Build(scratch_ / "plain.exe", false);
  Outcome versioned = Build(scratch_ / "versioned.exe", true);
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_EQ(versioned.code, 0) << versioned.err;
  Bytes a = ReadFile(scratch_ / "plain.exe");
  Bytes b = ReadFile(scratch_ / "versioned.exe");
  // Version information goes into the launcher, before the package offset. Equal sizes show that
  // it fit into room the launcher already had, and the two comparisons show that only the bytes
  // before the offset changed.
  ASSERT_EQ(a.size(), b.size());
  size_t offset = core::PackageOffset(variant());
  EXPECT_TRUE(std::equal(a.begin() + offset, a.end(), b.begin() + offset)) << "header and segments";
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + offset, b.begin()));

  // The checksum is the whole file's, as tools that check it compute it.
  launcher_resources::PeImage pe;
  std::string problem;
  // Only the launcher part, the first `offset` bytes, is parsed for its headers, but the expected
  // checksum is computed over the whole file with the checksum field itself left out.
  ASSERT_TRUE(launcher_resources::ReadPeImage(b.data(), offset, &pe, &problem)) << problem;
  EXPECT_EQ(core::ReadLe32(b.data() + pe.ChecksumOffset()),
            launcher_resources::ImageChecksum(b.data(), b.size(), pe.ChecksumOffset()));
}

TEST_P(BuildWithVersion, ShowListsTheFieldsAndStillCallsTheLauncherOurs) {
  ASSERT_EQ(Build(scratch_ / "versioned.exe", true).code, 0);
  ASSERT_EQ(Build(scratch_ / "plain.exe", false).code, 0);
  Outcome json = Packtool({"show", scratch_ / "versioned.exe", "--json"}, images_);
  EXPECT_EQ(json.code, 0) << json.out;
  nlohmann::json report = ParseJson(json.out);
  // The launcher must still be recognised as known and as ours, even though its resources now
  // differ from the built-in image.
  EXPECT_EQ(report["launcher"]["known"], true) << json.out;
  EXPECT_EQ(report["launcher"]["ours"], true) << json.out;
  EXPECT_EQ(report["launcher"]["variant"], core::VariantName(variant()));
  EXPECT_EQ(report["icon"]["picture"], withIcon() ? "other" : "built-in") << json.out;
  const nlohmann::json& version = report["version"];
  EXPECT_EQ(version["file_version"], "4.3.2.1");
  EXPECT_EQ(version["product_version"], "4.3.2.1");
  // 0x0409 is 1033 in decimal, the number the text form prints below; code page 1200 is the
  // Windows number for UTF-16.
  EXPECT_EQ(version["language"], 0x0409);
  EXPECT_EQ(version["code_page"], 1200);
  // OriginalFilename comes from the output's name, and both version strings repeat the single
  // --version value.
  EXPECT_EQ(version["strings"],
            nlohmann::json({{"CompanyName", "Ωμέγα 株式会社"},
                            {"FileDescription", "Präsentation 🎬"},
                            {"FileVersion", "4.3.2.1"},
                            {"LegalCopyright", "© 2024 Ωμέγα"},
                            {"OriginalFilename", "versioned.exe"},
                            {"ProductName", "Годовой отчёт"},
                            {"ProductVersion", "4.3.2.1"}}));
  // A build without the version options reports null for "version" in JSON and "none" in text.
  EXPECT_TRUE(ParseJson(Packtool({"show", scratch_ / "plain.exe", "--json"}, images_).out)["version"].is_null());

  Outcome text = Packtool({"show", scratch_ / "versioned.exe"}, images_);
  // In the text form, each key is padded to a fixed column and its value is quoted.
  EXPECT_NE(text.out.find("version information: file 4.3.2.1, product 4.3.2.1, language 1033, code page 1200\n"
                          "  CompanyName         \"Ωμέγα 株式会社\"\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(Packtool({"show", scratch_ / "plain.exe"}, images_).out.find("version information: none\n"),
            std::string::npos);
}

TEST_P(BuildWithVersion, RebaseCarriesTheFieldsUnderTheNewName) {
  ASSERT_EQ(Build(scratch_ / "versioned.exe", true).code, 0);
  const char* other = variant() == Variant::kSix ? "nine" : "six";
  Outcome rebase = Packtool({"rebase", scratch_ / "versioned.exe", "--variant", other, "-o", scratch_ / "moved.exe"},
                            images_);
  ASSERT_EQ(rebase.code, 0) << rebase.err;
  // rebase says on its standard output that the version information carried over.
  EXPECT_NE(rebase.out.find("the version information carried over"), std::string::npos) << rebase.out;
  nlohmann::json report = ParseJson(Packtool({"show", scratch_ / "moved.exe", "--json"}, images_).out);
  EXPECT_EQ(report["launcher"]["variant"], other);
  EXPECT_EQ(report["launcher"]["ours"], true);
  EXPECT_EQ(report["icon"]["picture"], withIcon() ? "other" : "built-in");
  EXPECT_EQ(report["version"]["file_version"], "4.3.2.1");
  EXPECT_EQ(report["version"]["strings"]["ProductName"], "Годовой отчёт");
  // OriginalFilename follows the new output name, not the name the package was built under.
  EXPECT_EQ(report["version"]["strings"]["OriginalFilename"], "moved.exe");
  Bytes moved = ReadFile(scratch_ / "moved.exe");
  Bytes original = ReadFile(scratch_ / "versioned.exe");
  size_t from = core::PackageOffset(variant());
  size_t to = core::PackageOffset(variant() == Variant::kSix ? Variant::kNine : Variant::kSix);
  // The package moves from one variant's offset to the other's, and every byte after it stays the
  // same.
  EXPECT_TRUE(Bytes(moved.begin() + to, moved.end()) == Bytes(original.begin() + from, original.end()));
}

// Version information some other tool wrote: keys that are not ASCII come
// through rebase as the same characters, and show escapes the controls a
// crafted text carries instead of sending them to the terminal.
TEST_P(BuildWithVersion, RebaseKeepsKeysAsWrittenAndShowEscapesTheirControls) {
  ASSERT_EQ(Build(scratch_ / "plain.exe", false).code, 0);
  Bytes file = ReadFile(scratch_ / "plain.exe");
  size_t offset = core::PackageOffset(variant());
  // The launcher part is taken out, its version set by the library as another tool might set it,
  // and then copied back over the first bytes of the same file.
  Bytes launcher(file.begin(), file.begin() + offset);
  launcher_resources::VersionInfo info;
  info.strings = {{"Cömment", "Grüße"},
                  {"作者", "Ωμέγα"},
                  {"FileDescription", "txt.\xE2\x80\xAE" "exe \xC2\x9B" "2J \x1B[31m"}};
  std::string error;
  ASSERT_TRUE(launcher_resources::SetLauncherVersion(&launcher, "plain.exe", info, &error)) << error;
  std::copy(launcher.begin(), launcher.end(), file.begin());
  WriteFile(scratch_ / "foreign.exe", file);

  const char* other = variant() == Variant::kSix ? "nine" : "six";
  Outcome rebase = Packtool({"rebase", scratch_ / "foreign.exe", "--variant", other, "-o", scratch_ / "moved.exe"},
                            images_);
  ASSERT_EQ(rebase.code, 0) << rebase.err;
  nlohmann::json strings = ParseJson(Packtool({"show", scratch_ / "moved.exe", "--json"}, images_).out)["version"]["strings"];
  EXPECT_EQ(strings["Cömment"], "Grüße") << strings.dump();
  EXPECT_EQ(strings["作者"], "Ωμέγα") << strings.dump();

  std::string text = Packtool({"show", scratch_ / "moved.exe"}, images_).out;
  EXPECT_NE(text.find("\"txt.\\u202eexe \\u009b2J \\x1b[31m\""), std::string::npos) << text;
  for (const char* raw : {"\xE2\x80\xAE", "\xC2\x9B", "\x1B"}) EXPECT_EQ(text.find(raw), std::string::npos) << text;
}

// Both launchers, each with and without an icon: four cases in all.
INSTANTIATE_TEST_SUITE_P(Variants, BuildWithVersion, testing::Combine(testing::ValuesIn(kVariants), testing::Bool()),
                         CaseName);

TEST(BuildWithVersionThatDoesNotFit, SaysHowManyBytesAreOverAndWritesNothing) {
  if (!FileExists(LauncherPath("base-six.exe"))) GTEST_SKIP() << "the Windows build has not made base-six.exe";
  ScratchFolder scratch;
  // The version fields must not fit into this crowded launcher, while the plain build below, with
  // the same launcher, must still succeed.
  WriteFile(scratch / "crowded.exe", launcher_fixture::LeavingRoom(ReadFile(LauncherPath("base-six.exe")), 256));
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 1));
  std::vector<std::string> args = {"build", "--launcher", scratch / "crowded.exe", "--projector",
                                   scratch / "projector.exe", "-o", scratch / "out.exe"};
  args.insert(args.end(), kFields.begin(), kFields.end());
  Outcome run = Packtool(args);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.rfind("packtool: the version information does not fit into the launcher image '" +
                              scratch / "crowded.exe" + "': ",
                          0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find(" bytes over (its resources would take "), std::string::npos) << run.err;
  // Only the two inputs remain, so no output file and no temporary file was left behind.
  EXPECT_EQ(ListFolder(scratch.path()), (std::vector<std::string>{"crowded.exe", "projector.exe"}));

  // Without the version options the same launcher builds as it is.
  Outcome plain = Packtool({"build", "--launcher", scratch / "crowded.exe", "--projector", scratch / "projector.exe",
                            "-o", scratch / "out.exe"});
  EXPECT_EQ(plain.code, 0) << plain.err;
}

}  // namespace
