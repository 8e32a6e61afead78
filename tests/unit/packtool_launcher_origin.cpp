// Which launcher `packtool show` says a packaged file starts with: the
// built-in image by this packtool's version, an earlier build of ours by its
// digest (whatever its link time, signature or icon picture), anything else
// as foreign; and --version.
#include <gtest/gtest.h>
#include <string.h>

#include "project_version.h"
#include "signature.h"
#include "signing_fixture.h"

namespace {

using core::Variant;
using namespace packtool_test;

constexpr uint32_t kBuiltInLinkTime = 1700000000;

class LauncherOrigin : public testing::Test {
 protected:
  // The launchers packtool knows here: its built-in six-icon image, and an
  // earlier build of other code known by digest.
  packaging::PackageReport Read(const Bytes& file) {
    std::vector<packaging::LauncherImage> launchers = {
        {Variant::kSix, builtIn_.data(), "built-in image of 2.0.0", true, {}, {}},
        {Variant::kSix, nullptr, "image of 1.0.0", true, {}, Digest(earlier_)}};
    packaging::MemorySource source(file.data(), file.size());
    packaging::PackageReport report;
    std::string error;
    EXPECT_TRUE(packaging::ReadPackage(&source, launchers, nullptr, &report, &error)) << error;
    return report;
  }

  static std::string Digest(const Bytes& image) {
    return packaging::LauncherDigest(image.data(), image.size(), Variant::kSix);
  }

  static Bytes WithLinkTime(Bytes image, uint32_t linkTime) {
    packaging::PeHeaderFields fields;
    EXPECT_TRUE(packaging::FindPeHeaderFields(image.data(), packaging::kPeHeaderBytes, image.size(), &fields));
    memcpy(image.data() + fields.linkTimeOffset, &linkTime, sizeof linkTime);
    return image;
  }

  Bytes builtIn_ = PeLauncher(Variant::kSix, kBuiltInLinkTime, 61);
  Bytes earlier_ = PeLauncher(Variant::kSix, 1600000000, 71);
  Bytes player_ = StandInPlayer();
};

TEST_F(LauncherOrigin, NamesOurBuildsAndOnlyThose) {
  Bytes signedEarlier = PackageOf(WithLinkTime(earlier_, 1650000000), MusicHeader(1, 100, 50), player_);
  Sign(&signedEarlier, 64);
  Bytes earlierChanged = earlier_;
  earlierChanged[earlierChanged.size() / 2] ^= 1;
  const struct {
    const char* name;
    Bytes file;
    bool recognised;
    const char* origin;
  } kCases[] = {
      {"the built-in image", PackageOf(builtIn_, MusicHeader(0, 10, 0), player_), true, "built-in image of 2.0.0"},
      {"the earlier build", PackageOf(earlier_, MusicHeader(0, 10, 0), player_), true, "image of 1.0.0"},
      {"the earlier build's code linked at another time", PackageOf(WithLinkTime(earlier_, 1234), MusicHeader(0, 10, 0),
                                                                    player_),
       true, "image of 1.0.0"},
      {"the earlier build, relinked and signed", signedEarlier, true, "image of 1.0.0"},
      // Only the earlier build is matched apart from its link time; the
      // built-in image is matched byte for byte.
      {"the built-in image's code linked at another time",
       PackageOf(WithLinkTime(builtIn_, kBuiltInLinkTime + 1), MusicHeader(0, 10, 0), player_), false, ""},
      {"the earlier build with one byte of code changed", PackageOf(earlierChanged, MusicHeader(0, 10, 0), player_),
       false, ""},
  };
  for (const auto& c : kCases) {
    packaging::PackageReport report = Read(c.file);
    EXPECT_EQ(report.launcherRecognised, c.recognised) << c.name;
    if (!c.recognised) continue;
    EXPECT_EQ(report.launcherOrigin, c.origin) << c.name;
    EXPECT_TRUE(report.launcherOurs) << c.name;
    EXPECT_EQ(report.readings.size(), 1u) << c.name;
    EXPECT_TRUE(report.Valid()) << c.name;
  }
}

// The real launcher images of the last build before versions began, as
// packaged files made by that packtool start with them, with its own icon
// or another picture: this packtool names them without being told where
// they came from.
TEST(EarlierBuilds, RecognisesTheRecordedLaunchers) {
  ScratchFolder scratch;
  WriteFile(scratch / "projector.exe", ProgramBytes(500, 7));
  for (const char* variant : {"six", "nine"}) {
    for (bool withIcon : {false, true}) {
      std::string launcher = std::string(PACKTOOL_FIXTURES) + "/launcher-" + variant + "-before-1.0.0.exe";
      std::string output = scratch / (std::string(variant) + ".exe");
      std::vector<std::string> args = {"build", "--projector", scratch / "projector.exe", "--launcher", launcher,
                                       "-o", output};
      if (withIcon) args.insert(args.end(), {"--icon", PACKTOOL_ICON_PNG});
      Outcome build = Packtool(args);
      ASSERT_EQ(build.code, 0) << build.err;
      Outcome show = Packtool({"show", output, "--json"});
      EXPECT_EQ(show.code, 0) << variant << (withIcon ? " with an icon" : "") << "\n" << show.out;
      nlohmann::json shown = ParseJson(show.out)["launcher"];
      EXPECT_EQ(shown["variant"], variant) << show.out;
      EXPECT_EQ(shown["origin"], "image of a build before 1.0.0") << show.out;
      EXPECT_EQ(shown["ours"], true) << show.out;
    }
  }
}

TEST(Version, BothSpellingsPrintIt) {
  for (const char* option : {"--version", "-V"}) {
    Outcome run = Packtool({option});
    EXPECT_EQ(run.code, 0) << option;
    EXPECT_EQ(run.out, "packtool " PROJECT_VERSION_TEXT "\n") << option;
    EXPECT_EQ(run.err, "") << option;
  }
}

}  // namespace
