// Version information in the launcher images: the fields an author gives are
// checked in the words both front ends show, written as Windows reads them,
// read back, and taken out again; the image keeps its length, its icon and
// every other resource; what does not fit is refused with the bytes over. An
// image that cannot take the icon or the version information is refused in
// the same words by both edits.
#include <gtest/gtest.h>

#include <string.h>

#include "icon_fixture.h"
#include "icon_launcher.h"
#include "launcher_fixture.h"
#include "little_endian.h"
#include "pe_image.h"
#include "project_version.h"
#include "resource_section.h"
#include "version_launcher.h"

namespace {

using namespace launcher_resources;
using icon_fixture::Bytes;

Bytes WindowsProgram(const char* file) { return icon_fixture::ReadFile(std::string(WINDOWS_BIN_DIR) + "/" + file); }

const char* const kLaunchers[] = {"base-six.exe", "base-nine.exe"};

// Texts of several scripts, one outside the Basic Multilingual Plane.
VersionFields AuthorFields() {
  VersionFields fields;
  fields.version = "2.10";
  fields.productName = "Ежегодный отчёт 2024";
  fields.company = "Ωμέγα & Söhne 株式会社";
  fields.description = "Präsentation 🎬 mit Musik";
  fields.copyright = "© 2024 Ωμέγα";
  return fields;
}

VersionInfo AuthorInfo(const char* fileName = "show.exe") {
  VersionInfo info;
  std::string error;
  EXPECT_EQ(MakeVersionInfo(AuthorFields(), fileName, &info, &error), Field::kNone) << error;
  return info;
}

// The launcher with its checksum field cleared, for comparing images whose
// checksums differ by design.
Bytes WithoutChecksum(Bytes image) {
  launcher_resources::PeImage pe;
  std::string problem;
  if (launcher_resources::ReadPeImage(image.data(), image.size(), &pe, &problem)) {
    memset(image.data() + pe.ChecksumOffset(), 0, 4);
  }
  return image;
}

uint32_t StoredChecksum(const Bytes& image) {
  launcher_resources::PeImage pe;
  std::string problem;
  EXPECT_TRUE(launcher_resources::ReadPeImage(image.data(), image.size(), &pe, &problem)) << problem;
  return core::ReadLe32(image.data() + pe.ChecksumOffset());
}

class EachLauncher : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    launcher_ = WindowsProgram(GetParam());
    if (launcher_.empty()) GTEST_SKIP() << "the Windows build has not made " << GetParam();
  }
  Bytes launcher_;
};

// Taking version information out relies on this: the section is laid out as
// the resource compiler and linker laid it out.
TEST_P(EachLauncher, ItsOwnResourcesWrittenBackGiveItAsBuilt) {
  std::vector<ResourceData> resources;
  std::string problem;
  ASSERT_TRUE(launcher_resources::ReadResourceData(launcher_.data(), launcher_.size(), &resources, &problem))
      << problem;
  Bytes rewritten = launcher_;
  launcher_resources::RewriteFailure failure;
  ASSERT_TRUE(launcher_resources::RewriteResources(&rewritten, resources, &failure)) << failure.problem;
  EXPECT_TRUE(WithoutChecksum(rewritten) == WithoutChecksum(launcher_));
}

TEST_P(EachLauncher, VersionInformationIsReadBackAndTakenOutAgain) {
  Bytes versioned = launcher_;
  std::string error;
  ASSERT_TRUE(SetLauncherVersion(&versioned, GetParam(), AuthorInfo(), &error)) << error;
  ASSERT_EQ(versioned.size(), launcher_.size());

  LauncherVersion read = ReadLauncherVersion(versioned.data(), versioned.size());
  ASSERT_TRUE(read.present && read.readable) << read.problem;
  VersionFields fields = FieldsOf(read.info);
  EXPECT_EQ(fields.version, "2.10.0.0");
  EXPECT_EQ(fields.productName, AuthorFields().productName);
  EXPECT_EQ(fields.company, AuthorFields().company);
  EXPECT_EQ(fields.description, AuthorFields().description);
  EXPECT_EQ(fields.copyright, AuthorFields().copyright);
  ASSERT_NE(read.info.Find("OriginalFilename"), nullptr);
  EXPECT_EQ(*read.info.Find("OriginalFilename"), "show.exe");
  const uint16_t expected[4] = {2, 10, 0, 0};
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.fileVersion));
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.productVersion));

  launcher_resources::PeImage pe;
  ASSERT_TRUE(launcher_resources::ReadPeImage(versioned.data(), versioned.size(), &pe, &error));
  EXPECT_EQ(StoredChecksum(versioned), launcher_resources::ImageChecksum(versioned.data(), versioned.size(),
                                                                         pe.ChecksumOffset()));

  // The icon is the same group of the same pictures, wherever it now lies.
  launcher_resources::LauncherIcon before, after;
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(launcher_.data(), launcher_.size(), "before", &before, &error));
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(versioned.data(), versioned.size(), "after", &after, &error)) << error;
  EXPECT_TRUE(launcher_resources::GroupAsIcoFile(launcher_.data(), before.entries) ==
              launcher_resources::GroupAsIcoFile(versioned.data(), after.entries));

  Bytes plain;
  ASSERT_TRUE(WithoutVersion(versioned.data(), versioned.size(), &plain));
  EXPECT_TRUE(WithoutChecksum(plain) == WithoutChecksum(launcher_));
  EXPECT_FALSE(WithoutVersion(launcher_.data(), launcher_.size(), &plain)) << "the built image has none";
  EXPECT_FALSE(ReadLauncherVersion(launcher_.data(), launcher_.size()).present);
}

TEST_P(EachLauncher, IconAndVersionInEitherOrderGiveTheSameImage) {
  Bytes icon = icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0}));
  std::string error;
  Bytes iconFirst = launcher_;
  ASSERT_TRUE(launcher_resources::SetLauncherIcon(&iconFirst, "launcher", icon, "icon.png", &error)) << error;
  ASSERT_TRUE(SetLauncherVersion(&iconFirst, "launcher", AuthorInfo(), &error)) << error;
  Bytes versionFirst = launcher_;
  ASSERT_TRUE(SetLauncherVersion(&versionFirst, "launcher", AuthorInfo(), &error)) << error;
  ASSERT_TRUE(launcher_resources::SetLauncherIcon(&versionFirst, "launcher", icon, "icon.png", &error)) << error;
  EXPECT_TRUE(WithoutChecksum(iconFirst) == WithoutChecksum(versionFirst));
}

TEST_P(EachLauncher, NewVersionInformationReplacesTheOld) {
  std::string error;
  Bytes once = launcher_;
  ASSERT_TRUE(SetLauncherVersion(&once, "launcher", AuthorInfo("second.exe"), &error)) << error;
  Bytes twice = launcher_;
  ASSERT_TRUE(SetLauncherVersion(&twice, "launcher", AuthorInfo("first.exe"), &error)) << error;
  ASSERT_TRUE(SetLauncherVersion(&twice, "launcher", AuthorInfo("second.exe"), &error)) << error;
  EXPECT_TRUE(twice == once);
}

INSTANTIATE_TEST_SUITE_P(Launchers, EachLauncher, testing::ValuesIn(kLaunchers),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(strstr(info.param, "six") ? "Six" : "Nine");
                         });

uint64_t BytesOver(const std::string& error) {
  size_t colon = error.find(": ");
  return colon == std::string::npos ? 0 : strtoull(error.c_str() + colon + 2, nullptr, 10);
}

TEST(NoRoom, IsRefusedWithTheBytesOverAndTheLauncherUnchanged) {
  Bytes six = WindowsProgram("base-six.exe");
  if (six.empty()) GTEST_SKIP() << "the Windows build has not made base-six.exe";
  std::string error;
  Bytes full = launcher_fixture::LeavingRoom(six, 0);
  Bytes untouched = full;
  ASSERT_FALSE(SetLauncherVersion(&untouched, "full.exe", AuthorInfo(), &error));
  EXPECT_TRUE(untouched == full);
  EXPECT_EQ(error.rfind("the version information does not fit into the launcher image 'full.exe': ", 0), 0u) << error;
  uint64_t over = BytesOver(error);
  ASSERT_GT(over, 0u) << error;

  // The figure is exact: with that much room it fits, with 8 bytes less it is 8 over.
  Bytes fits = launcher_fixture::LeavingRoom(six, over);
  EXPECT_TRUE(SetLauncherVersion(&fits, "fits.exe", AuthorInfo(), &error)) << error;
  EXPECT_EQ(fits.size(), six.size());
  Bytes tight = launcher_fixture::LeavingRoom(six, over - 8);
  EXPECT_FALSE(SetLauncherVersion(&tight, "tight.exe", AuthorInfo(), &error));
  EXPECT_EQ(BytesOver(error), 8u) << error;
}

// The launchers as built keep room for the longest version information an
// author can give: every text of 255 characters beyond the Basic
// Multilingual Plane, and a file name as long.
TEST_P(EachLauncher, LeavesRoomForTheLongestVersionInformation) {
  std::string longest;
  for (size_t i = 0; i < kLongestText; ++i) longest += "🎬";
  VersionInfo info;
  std::string error;
  ASSERT_EQ(MakeVersionInfo({"65535.65535.65535.65535", longest, longest, longest, longest},
                            std::string(kLongestText - 4, 'n') + ".exe", &info, &error),
            Field::kNone)
      << error;
  Bytes versioned = launcher_;
  EXPECT_TRUE(SetLauncherVersion(&versioned, GetParam(), info, &error)) << error;
}

// The two edits of a launcher image, for the refusals they share: each names
// the image and why it cannot take the edit, in the same words.
struct LauncherEdit {
  const char* gives;  // what the refusal says the image cannot be given
  bool (*apply)(Bytes* image, std::string* error);
};

bool GiveIcon(Bytes* image, std::string* error) {
  Bytes icon = icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0}));
  return launcher_resources::SetLauncherIcon(image, "bad.exe", icon, "icon.png", error);
}

bool GiveVersion(Bytes* image, std::string* error) { return SetLauncherVersion(image, "bad.exe", AuthorInfo(), error); }

const LauncherEdit kIconEdit = {"an icon", GiveIcon};
const LauncherEdit kVersionEdit = {"version information", GiveVersion};

TEST(BadLauncher, IsNamedWithTheReasonAndLeftAsItWas) {
  Bytes six = WindowsProgram("base-six.exe");
  Bytes player = WindowsProgram("midi.exe");
  if (six.empty() || player.empty()) GTEST_SKIP() << "the Windows build has not made the launchers";
  launcher_resources::PeImage pe;
  std::string error;
  ASSERT_TRUE(launcher_resources::ReadPeImage(six.data(), six.size(), &pe, &error));
  Bytes paddingUsed = six;
  paddingUsed.back() = 1;
  Bytes relocationsUnnamed = six;
  memset(relocationsUnnamed.data() + pe.DirectoryOffset(launcher_resources::kRelocationDirectory), 0, 8);
  struct Case {
    const char* name;
    const LauncherEdit& edit;
    Bytes image;
    std::string reason;
  };
  const Case cases[] = {
      {"icon: not a program", kIconEdit, Bytes(6000, 'x'), "no MZ header"},
      {"icon: a program without the main icon", kIconEdit, player, "it has no icon group MAINICON"},
      {"version: not a program", kVersionEdit, Bytes(6000, 'x'), "no MZ header"},
      {"version: a program without resources", kVersionEdit, player,
       "its resources do not fill a section of their own"},
      {"version: padding holds data", kVersionEdit, paddingUsed, "bytes other than zeros follow its sections"},
      {"version: another section after the resources", kVersionEdit, relocationsUnnamed,
       "a section other than the base relocations follows its resources"},
  };
  for (const Case& c : cases) {
    Bytes image = c.image;
    EXPECT_FALSE(c.edit.apply(&image, &error)) << c.name;
    EXPECT_EQ(error, std::string("the launcher image 'bad.exe' is no launcher packtool can give ") + c.edit.gives +
                         ": " + c.reason)
        << c.name;
    EXPECT_TRUE(image == c.image) << c.name;
  }
}

TEST(VersionFields, AreCheckedInTheWordsBothFrontEndsShow) {
  std::string longest;
  for (size_t i = 0; i < kLongestText; ++i) longest += "é";
  std::string longestBeyondThePlane;
  for (size_t i = 0; i < kLongestText; ++i) longestBeyondThePlane += "🎬";
  struct Case {
    const char* name;
    VersionFields fields;
    Field field;
    std::string message;
  };
  const Case cases[] = {
      {"one number", {"7", "", "", "", ""}, Field::kNone, ""},
      {"four numbers at their largest", {"65535.65535.65535.65535", "", "", "", ""}, Field::kNone, ""},
      {"255 characters, 510 bytes", {"", longest, "", "", ""}, Field::kNone, ""},
      {"255 characters, 510 units", {"", "", longestBeyondThePlane, "", ""}, Field::kNone, ""},
      {"five numbers", {"1.2.3.4.5", "", "", "", ""}, Field::kVersion,
       "the version '1.2.3.4.5' is not one to four whole numbers from 0 to 65535 with dots between them, such as "
       "1.2.0.0"},
      {"number too large", {"1.65536", "", "", "", ""}, Field::kVersion, "the version '1.65536' is not"},
      {"empty part", {"1..2", "", "", "", ""}, Field::kVersion, "the version '1..2' is not"},
      {"trailing dot", {"1.2.", "", "", "", ""}, Field::kVersion, "the version '1.2.' is not"},
      {"sign", {"-1", "", "", "", ""}, Field::kVersion, "the version '-1' is not"},
      {"space", {"1. 2", "", "", "", ""}, Field::kVersion, "the version '1. 2' is not"},
      {"letters", {"1.2b", "", "", "", ""}, Field::kVersion, "the version '1.2b' is not"},
      {"256 characters", {"", "", "", longest + "x", ""}, Field::kDescription,
       "the description has 256 characters; at most 255 fit"},
      {"not UTF-8", {"", "", "", "", "\xA9 2024"}, Field::kCopyright, "the copyright is not valid UTF-8"},
      {"not UTF-8 either", {"", "Show\xC0\xAF", "", "", ""}, Field::kProductName,
       "the product name is not valid UTF-8"},
      {"line break in a copyright", {"", "", "", "", "\xC2\xA9 2024\r\nAcme"}, Field::kCopyright,
       "the copyright has the control character U+000D; only visible characters and spaces fit"},
      {"NUL", {"", "", std::string("Ac\0me", 5), "", ""}, Field::kCompany,
       "the company has the control character U+0000"},
      {"DEL", {"", "Show\x7F", "", "", ""}, Field::kProductName, "the product name has the control character U+007F"},
      {"C1 control sequence introducer", {"", "", "\xC2\x9B" "2J", "", ""}, Field::kCompany,
       "the company has the control character U+009B"},
      {"right-to-left override", {"", "", "", "txt\xE2\x80\xAE" "exe", ""}, Field::kDescription,
       "the description has the control character U+202E"},
      {"first strong isolate", {"", "", "", "", "\xE2\x81\xA8" "2024"}, Field::kCopyright,
       "the copyright has the control character U+2068"},
      {"no-break space and zero-width joiner are visible text", {"", "A\xC2\xA0" "B\xE2\x80\x8D" "C", "", "", ""},
       Field::kNone, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CheckFields(c.fields, &error), c.field) << c.name;
    if (c.field != Field::kNone) {
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    }
  }
}

// The author gives only what they want; OriginalFilename is always there.
TEST(VersionResource, HoldsTheGivenFieldsAndTheFileName) {
  VersionFields fields;
  fields.company = "Acme";
  VersionInfo info;
  std::string error;
  ASSERT_EQ(MakeVersionInfo(fields, "show.exe", &info, &error), Field::kNone);
  std::vector<std::string> keys;
  for (const VersionString& s : info.strings) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"CompanyName", "OriginalFilename"}));
  VersionInfo read;
  Bytes bytes = EncodeVersionResource(info);
  ASSERT_TRUE(DecodeVersionResource(bytes.data(), bytes.size(), &read, &error)) << error;
  EXPECT_EQ(FieldsOf(read).version, "") << "no version given, none shown";
  EXPECT_EQ(FieldsOf(read).company, "Acme");
  EXPECT_EQ(read.language, kEnglishUs);
  EXPECT_EQ(read.codePage, kUnicodeCodePage);
}

// The resource compiler's own version resource, in packtool.exe, reads back
// as it was written.
TEST(VersionResource, ReadsWhatTheResourceCompilerWrites) {
  Bytes program = WindowsProgram("packtool.exe");
  if (program.empty()) GTEST_SKIP() << "the Windows build has not made packtool.exe";
  LauncherVersion read = ReadLauncherVersion(program.data(), program.size());
  ASSERT_TRUE(read.present && read.readable) << read.problem;
  const uint16_t expected[4] = {PROJECT_VERSION_MAJOR, PROJECT_VERSION_MINOR, PROJECT_VERSION_PATCH, 0};
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.fileVersion));
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.productVersion));
  EXPECT_EQ(read.info.language, kEnglishUs);
  EXPECT_EQ(read.info.codePage, kUnicodeCodePage);
  std::vector<std::string> keys;
  for (const VersionString& s : read.info.strings) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                             "OriginalFilename", "ProductName", "ProductVersion"}));
  ASSERT_NE(read.info.Find("OriginalFilename"), nullptr);
  EXPECT_EQ(*read.info.Find("OriginalFilename"), "packtool.exe");
  EXPECT_EQ(*read.info.Find("FileVersion"), PROJECT_VERSION_TEXT);
}

// Other resource compilers count a string's length in bytes, and put the
// translation first; what matters is the text up to its NUL.
TEST(VersionResource, ReadsWhatOtherCompilersWrite) {
  auto block = [](const char* key, uint16_t valueLength, uint16_t type, const Bytes& value,
                  const std::vector<Bytes>& children) {
    Bytes b(6);
    for (const char* p = key;; ++p) {
      b.push_back(static_cast<uint8_t>(*p));
      b.push_back(0);
      if (*p == 0) break;
    }
    b.resize((b.size() + 3) & ~size_t{3});
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
      b.resize((b.size() + 3) & ~size_t{3});
      b.insert(b.end(), child.begin(), child.end());
    }
    core::WriteLe16(&b[0], static_cast<uint16_t>(b.size()));
    core::WriteLe16(&b[2], valueLength);
    core::WriteLe16(&b[4], type);
    return b;
  };
  Bytes name = {'S', 0, 'h', 0, 'o', 0, 'w', 0, 0, 0};
  Bytes product = block("ProductName", static_cast<uint16_t>(name.size()), 1, name, {});
  Bytes table = block("041904e3", 0, 1, {}, {product});
  Bytes translation = block("Translation", 4, 0, {0x19, 0x04, 0xE3, 0x04}, {});
  Bytes root = block("VS_VERSION_INFO", 0, 0, {},
                     {block("VarFileInfo", 0, 1, {}, {translation}), block("StringFileInfo", 0, 1, {}, {table})});
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(DecodeVersionResource(root.data(), root.size(), &info, &error)) << error;
  ASSERT_NE(info.Find("ProductName"), nullptr);
  EXPECT_EQ(*info.Find("ProductName"), "Show");
  EXPECT_EQ(info.language, 0x0419);
  EXPECT_EQ(info.codePage, 1251);

  for (size_t cut : {size_t{3}, size_t{40}, root.size() - 1}) {
    Bytes damaged = root;
    core::WriteLe16(&damaged[0], static_cast<uint16_t>(root.size() + 1));
    damaged.resize(cut);
    EXPECT_FALSE(DecodeVersionResource(damaged.data(), damaged.size(), &info, &error)) << cut;
    EXPECT_EQ(error.rfind("its version information is damaged: ", 0), 0u) << error;
  }
}

// Summed word by word with the carry folded in, plus the length.
uint32_t ReferenceChecksum(const Bytes& bytes) {
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<uint32_t>(((sum & 0xFFFF) + (sum >> 16)) + bytes.size());
}

// A package is summed as it is written, in pieces of any length.
TEST(Checksum, SummedInPiecesIsTheChecksumOfTheWhole) {
  Bytes bytes(1001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  uint32_t whole = ReferenceChecksum(bytes);
  for (size_t split : {size_t{0}, size_t{1}, size_t{500}, size_t{999}}) {
    launcher_resources::RunningChecksum sum;
    sum.Add(bytes.data(), split);
    sum.Add(bytes.data() + split, 1);
    sum.Add(bytes.data() + split + 1, bytes.size() - split - 1);
    EXPECT_EQ(sum.Value(), whole) << split;
  }
}

}  // namespace
