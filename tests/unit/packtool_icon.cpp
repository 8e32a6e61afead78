// packtool build --icon, show and extract --icon with the real launchers:
// the package is the one a build without --icon writes, byte for byte, but
// for the pictures in the launcher's icon images; show tells the pictures
// apart; bad pictures write nothing.
#include <gtest/gtest.h>

#include "icon_fixture.h"
#include "icon_launcher.h"
#include "packtool_test_support.h"

namespace {

using core::Variant;
using namespace packtool_test;

// One icon source to build with: name is joined into the test names and printed by PrintTo, file
// is the name it is written under in the scratch folder and given to --icon, and bytes makes its
// content again for each test.
struct IconCase {
  const char* name;
  const char* file;
  Bytes (*bytes)();
};

// Two sources in two shapes: a lone 100-pixel PNG, and an .ico of two images. Every test runs with
// each, on every variant.
const IconCase kIcons[] = {
    {"Png", "icon.png", [] { return icon_fixture::PngFile(icon_fixture::Artwork(100, {255, 140, 0})); }},
    {"Ico", "icon.ico",
     [] {
       // The two images differ in size, in colour and in form: a PNG entry of 256 pixels and a
       // Dib32 entry of 32 pixels. So build has to read both forms out of an .ico.
       return icon_fixture::IcoFile({icon_fixture::PngFile(icon_fixture::Artwork(256, {255, 140, 0})),
                                     icon_fixture::Dib32(icon_fixture::Artwork(32, {40, 200, 60}))});
     }},
};

// gtest prints a parameter through a PrintTo found beside its type. Without it, a failure message
// would show the struct's raw bytes instead of "Png" or "Ico".
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

// Each test gets its own scratch folder, so the plain and the iconic builds of one case never see
// another case's files.
class BuildWithIcon : public testing::TestWithParam<std::tuple<VariantCase, IconCase>> {
 protected:
  // Skips rather than fails when the Windows build has not made this variant's launcher. Writes
  // every input Build names, so both builds read the same projector, song and player.
  void SetUp() override {
    launcherPath_ = std::string(WINDOWS_BIN_DIR) + "/" + variant().file;
    if (!FileExists(launcherPath_)) GTEST_SKIP() << "the Windows build has not made " << launcherPath_;
    WriteFile(scratch_ / "projector.exe", ProgramBytes(3000, 1));
    WriteFile(scratch_ / "song.mid", MidiSong());
    WriteFile(scratch_ / "player.bin", StandInPlayer());
    WriteFile(scratch_ / icon().file, icon().bytes());
  }

  const VariantCase& variant() const { return std::get<0>(GetParam()); }
  const IconCase& icon() const { return std::get<1>(GetParam()); }

  // The two builds are given the same arguments, with --icon added last only when withIcon is set.
  // Any difference between their outputs therefore comes from the icon alone.
  Outcome Build(const std::string& out, bool withIcon) {
    std::vector<std::string> args = {"build", "--launcher", launcherPath_, "--projector", scratch_ / "projector.exe",
                                     "--song", scratch_ / "song.mid", "--play", "loop", "--player",
                                     scratch_ / "player.bin", "--title", "Icon", "-o", out};
    if (withIcon) args.insert(args.end(), {"--icon", scratch_ / icon().file});
    return Packtool(args);
  }

  // show is given the launcher the build used, so it has an image to compare the file's launcher
  // and icon with.
  Outcome Show(const std::string& file, bool json) {
    std::vector<std::string> args = {"show", file, "--launcher", launcherPath_};
    if (json) args.push_back("--json");
    return Packtool(args);
  }

  ScratchFolder scratch_;
  std::string launcherPath_;
};

// Joins the variant's name and the icon's name into the test suffix, for example a variant's name
// followed by "Ico". Each pair then gets a distinct name.
std::string CaseName(const testing::TestParamInfo<std::tuple<VariantCase, IconCase>>& info) {
  return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

TEST_P(BuildWithIcon, ChangesOnlyThePicturesInTheIconImages) {
  Outcome plain = Build(scratch_ / "plain.exe", false);
  Outcome iconic = Build(scratch_ / "iconic.exe", true);
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_EQ(iconic.code, 0) << iconic.err;
  Bytes a = ReadFile(scratch_ / "plain.exe");
  Bytes b = ReadFile(scratch_ / "iconic.exe");
  // The pictures are replaced within the launcher's own slots, so a build with --icon is exactly
  // as long as one without.
  ASSERT_EQ(a.size(), b.size());
  // Everything from the package offset on, the header and the segments, must match byte for byte.
  // Only the launcher part before it may differ.
  size_t offset = core::PackageOffset(variant().variant);
  EXPECT_TRUE(std::equal(a.begin() + offset, a.end(), b.begin() + offset)) << "header and segments";

  launcher_resources::LauncherIcon group;
  std::string error;
  // The icon group is read from the launcher part of the plain file only: its length is offset,
  // not the whole file.
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(a.data(), offset, "plain", &group, &error)) << error;
  // Outside the picture bytes of each slot, the launcher parts must be identical. The icon
  // directory and the other resources stay as they were.
  EXPECT_TRUE(launcher_resources::SameApartFromPicture(a.data(), b.data(), offset, group));
  // Each slot must have changed. If one slot kept its picture, one image size of the launcher was
  // skipped.
  for (const launcher_resources::IconSlot& slot : group.slots) {
    EXPECT_FALSE(std::equal(a.begin() + slot.fileOffset, a.begin() + slot.fileOffset + slot.size,
                            b.begin() + slot.fileOffset))
        << slot.width << "x" << slot.height << "x" << slot.bitCount << " kept its picture";
  }
}

TEST_P(BuildWithIcon, ShowTellsTheBuiltInPictureFromAnother) {
  ASSERT_EQ(Build(scratch_ / "plain.exe", false).code, 0);
  ASSERT_EQ(Build(scratch_ / "iconic.exe", true).code, 0);
  Outcome plain = Show(scratch_ / "plain.exe", true);
  Outcome iconic = Show(scratch_ / "iconic.exe", true);
  EXPECT_EQ(plain.code, 0) << plain.out;
  EXPECT_EQ(iconic.code, 0) << iconic.out << "a new picture keeps the package valid";
  nlohmann::json plainReport = ParseJson(plain.out), iconicReport = ParseJson(iconic.out);
  EXPECT_EQ(plainReport["icon"]["picture"], "built-in") << plain.out;
  EXPECT_EQ(iconicReport["icon"]["picture"], "other") << iconic.out;
  // A changed picture must not make the launcher unknown, so recognising it has to look past the
  // icon's pictures.
  EXPECT_EQ(iconicReport["launcher"]["known"], true) << iconic.out;
  const nlohmann::json& firstImage = iconicReport["icon"]["images"][0];
  EXPECT_EQ(firstImage["width"], 16);
  EXPECT_EQ(firstImage["height"], 16);
  // The first image keeps the launcher's own format: 16 by 16 at 1 bit per pixel in six and at 4
  // bits in nine. Only its picture is new.
  EXPECT_EQ(firstImage["bits_per_pixel"], variant().variant == Variant::kSix ? 1 : 4);

  Outcome text = Show(scratch_ / "iconic.exe", false);
  // The text report counts the images, 6 for the six variant and 9 for nine, as in the variant
  // names.
  size_t images = variant().variant == Variant::kSix ? 6 : 9;
  EXPECT_NE(text.out.find("icon: MAINICON, " + std::to_string(images) +
                          " images, another picture than the launcher's built-in one\n"),
            std::string::npos)
      << text.out;
}

TEST_P(BuildWithIcon, ExtractWritesTheIconGroupAsAnIcoFile) {
  ASSERT_EQ(Build(scratch_ / "iconic.exe", true).code, 0);
  Outcome extract = Packtool({"extract", scratch_ / "iconic.exe", "--icon", scratch_ / "out.ico"});
  ASSERT_EQ(extract.code, 0) << extract.err;
  Bytes file = ReadFile(scratch_ / "iconic.exe");
  launcher_resources::LauncherIcon group;
  std::string error;
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(file.data(), file.size(), "iconic", &group, &error)) << error;
  Bytes ico = ReadFile(scratch_ / "out.ico");
  // The .ico must be exactly what GroupAsIcoFile makes from the group's entries and the built
  // file's bytes.
  EXPECT_TRUE(ico == launcher_resources::GroupAsIcoFile(file.data(), group.entries));
  std::vector<launcher_resources::Picture> pictures;
  // Decoding the written .ico again must give one picture for each slot of the group.
  ASSERT_TRUE(launcher_resources::DecodeIconSource(ico.data(), ico.size(), "out.ico", &pictures, &error)) << error;
  EXPECT_EQ(pictures.size(), group.slots.size());
}

TEST_P(BuildWithIcon, RebaseCarriesThePictureOver) {
  Bytes six = ReadFile(std::string(WINDOWS_BIN_DIR) + "/base-six.exe");
  Bytes nine = ReadFile(std::string(WINDOWS_BIN_DIR) + "/base-nine.exe");
  ASSERT_FALSE(six.empty() || nine.empty());
  // The images rebase may draw on: six, nine and an empty third.
  packaging::BuiltInImages images = {{six.data(), six.size()}, {nine.data(), nine.size()}, {}};
  ASSERT_EQ(Build(scratch_ / "iconic.exe", true).code, 0);

  // Onto the same launcher: every image is copied as it is.
  Outcome same = Packtool({"rebase", scratch_ / "iconic.exe", "--keep-player", "-o", scratch_ / "same.exe"}, images);
  ASSERT_EQ(same.code, 0) << same.err;
  EXPECT_NE(same.out.find("the icon's picture carried over"), std::string::npos) << same.out;
  // A rebase onto the same launcher copies every image as it is, so the result equals the input
  // byte for byte.
  EXPECT_TRUE(ReadFile(scratch_ / "same.exe") == ReadFile(scratch_ / "iconic.exe"));

  // Onto the other variant: its images are drawn from the old ones.
  const char* other = variant().variant == Variant::kSix ? "nine" : "six";
  Outcome moved = Packtool({"rebase", scratch_ / "iconic.exe", "--variant", other, "--keep-player", "-o",
                            scratch_ / "moved.exe"},
                           images);
  ASSERT_EQ(moved.code, 0) << moved.err;
  Outcome show = Packtool({"show", scratch_ / "moved.exe", "--json"}, images);
  // Moving to the other variant draws its images from the old pictures, so show still reports
  // another picture than the built-in one.
  EXPECT_EQ(ParseJson(show.out)["icon"]["picture"], "other") << show.out;

  // A file with the built-in picture takes the new launcher's own.
  ASSERT_EQ(Build(scratch_ / "plain.exe", false).code, 0);
  Outcome plain = Packtool({"rebase", scratch_ / "plain.exe", "--variant", other, "--keep-player", "-o",
                            scratch_ / "plain-moved.exe"},
                           images);
  ASSERT_EQ(plain.code, 0) << plain.err;
  // A plain file has nothing to carry over, so rebase prints no such line and the result shows the
  // new launcher's own picture.
  EXPECT_EQ(plain.out.find("carried over"), std::string::npos) << plain.out;
  show = Packtool({"show", scratch_ / "plain-moved.exe", "--json"}, images);
  EXPECT_EQ(ParseJson(show.out)["icon"]["picture"], "built-in") << show.out;
}

// Combine gives every variant with every icon source, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Variants, BuildWithIcon,
                         testing::Combine(testing::ValuesIn(kVariants), testing::ValuesIn(kIcons)), CaseName);

// Four bad sources: plain text, a PNG cut in half, a path that does not exist, and a program
// without icons. Each must end with exit code 1, exactly one line on stderr, and the scratch
// folder as it was.
TEST(BuildWithBadIcon, FailsWithOneLineAndWritesNothing) {
  std::string launcher = std::string(WINDOWS_BIN_DIR) + "/base-six.exe";
  if (!FileExists(launcher)) GTEST_SKIP() << "the Windows build has not made " << launcher;
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 1));
  WriteFile(scratch / "notes.txt", {'n', 'o', 't', 'e', 's'});
  Bytes png = icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0}));
  // Keeping only the first half leaves a PNG signature ahead of data that ends too soon.
  png.resize(png.size() / 2);
  WriteFile(scratch / "cut.png", png);
  struct Case {
    std::string icon;
    std::string message;
  };
  // Each message is checked as a prefix of stderr. The damaged-PNG one ends at "(", so the detail
  // that follows it is free.
  const Case cases[] = {
      {scratch / "notes.txt", "packtool: '" + scratch / "notes.txt" + "' is no .ico file, PNG picture or Windows program\n"},
      {scratch / "cut.png", "packtool: '" + scratch / "cut.png" + "' is no usable PNG picture: damaged PNG data ("},
      {scratch / "missing.ico", "packtool: cannot open '" + scratch / "missing.ico" + "'"},
      {std::string(WINDOWS_BIN_DIR) + "/midi.exe",
       "packtool: '" + std::string(WINDOWS_BIN_DIR) + "/midi.exe' is a Windows program without icons\n"},
  };
  for (const Case& c : cases) {
    Outcome run = Packtool({"build", "--launcher", launcher, "--projector", scratch / "projector.exe", "--icon", c.icon,
                            "-o", scratch / "out.exe"});
    EXPECT_EQ(run.code, 1) << c.icon;
    // rfind with position 0 returns 0 only when stderr starts with the message.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Neither out.exe nor missing.ico may appear: a refused build writes nothing at all.
    EXPECT_EQ(ListFolder(scratch.path()), (std::vector<std::string>{"cut.png", "notes.txt", "projector.exe"}));
  }
}

TEST(BuildWithBadIcon, ALauncherWithoutTheIconGroupIsRefused) {
  ScratchFolder scratch;
  WriteFile(scratch / "launcher.bin", StandInLauncher(Variant::kSix));
  WriteFile(scratch / "projector.exe", ProgramBytes(300, 1));
  WriteFile(scratch / "icon.png", icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0})));
  Outcome run = Packtool({"build", "--launcher", scratch / "launcher.bin", "--projector", scratch / "projector.exe",
                          "--icon", scratch / "icon.png", "-o", scratch / "out.exe"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.rfind("packtool: the launcher image '" + scratch / "launcher.bin" +
                          "' is no launcher packtool can give an icon: ", 0),
            0u)
      << run.err;
  EXPECT_FALSE(FileExists(scratch / "out.exe"));
}

}  // namespace
