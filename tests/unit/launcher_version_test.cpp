// Version information in the launcher images: the fields an author gives are
// checked in the words both front ends show, written as Windows reads them,
// read back, and taken out again; the image keeps its length, its icon and
// every other resource; what does not fit is refused with the bytes over. An
// image that cannot take the icon or the version information is refused in
// the same words by both edits.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "hostile_inputs.h"
#include "icon_fixture.h"
#include "icon_launcher.h"
#include "launcher_fixture.h"
#include "little_endian.h"
#include "package_layout.h"
#include "pe_image.h"
#include "project_version.h"
#include "resource_section.h"
#include "version_launcher.h"

namespace {

using namespace launcher_resources;
using icon_fixture::Bytes;

// An empty result means the Windows build did not make the program, and the test using it skips.
Bytes WindowsProgram(const char* file) { return icon_fixture::ReadFile(std::string(WINDOWS_BIN_DIR) + "/" + file); }

// Every EachLauncher test runs once on each of these two images.
const char* const kLaunchers[] = {"base-six.exe", "base-nine.exe"};

// Texts of several scripts, one outside the Basic Multilingual Plane.
VersionFields AuthorFields() {
  VersionFields fields;
  fields.version = "2.10";
  fields.productName = "Ежегодный отчёт 2024";
  fields.company = "Ωμέγα & Söhne 株式会社";
  // The clapper board lies outside the Basic Multilingual Plane and takes two UTF-16 units.
  fields.description = "Präsentation 🎬 mit Musik";
  fields.copyright = "© 2024 Ωμέγα";
  return fields;
}

// A failing MakeVersionInfo fails the calling test; fileName becomes OriginalFilename.
VersionInfo AuthorInfo(const char* fileName = "show.exe") {
  VersionInfo info;
  std::string error;
  EXPECT_EQ(MakeVersionInfo(AuthorFields(), fileName, &info, &error), Field::kNone) << error;
  return info;
}

// The launcher with its checksum field cleared, for comparing images whose
// checksums differ by design.
Bytes WithoutChecksum(Bytes image) {
  // An image that cannot be read comes back unchanged, so comparing two such images still compares
  // every byte.
  launcher_resources::PeImage pe;
  std::string problem;
  if (launcher_resources::ReadPeImage(image.data(), image.size(), &pe, &problem)) {
    memset(image.data() + pe.ChecksumOffset(), 0, 4);
  }
  return image;
}

// The checksum stored little-endian at the offset the PE headers give; a read failure fails the
// test.
uint32_t StoredChecksum(const Bytes& image) {
  launcher_resources::PeImage pe;
  std::string problem;
  EXPECT_TRUE(launcher_resources::ReadPeImage(image.data(), image.size(), &pe, &problem)) << problem;
  return core::ReadLe32(image.data() + pe.ChecksumOffset());
}

class EachLauncher : public testing::TestWithParam<const char*> {
 protected:
  // Skipping in SetUp keeps the test body from running on an empty image.
  void SetUp() override {
    launcher_ = WindowsProgram(GetParam());
    if (launcher_.empty()) GTEST_SKIP() << "the Windows build has not made " << GetParam();
  }
  Bytes launcher_;
};

// Taking version information out relies on this: the section is laid out as
// the resource compiler and linker laid it out.
TEST_P(EachLauncher, ItsOwnResourcesWrittenBackGiveItAsBuilt) {
  // Reading every resource and writing the same list back must reproduce the built image apart
  // from its checksum.
  std::vector<ResourceData> resources;
  std::string problem;
  ASSERT_TRUE(launcher_resources::ReadResourceData(launcher_.data(), launcher_.size(), &resources, &problem))
      << problem;
  Bytes rewritten = launcher_;
  launcher_resources::RewriteFailure failure;
  // The rewrite is done on a copy, so launcher_ stays as built for the comparison below.
  ASSERT_TRUE(launcher_resources::RewriteResources(&rewritten, resources, &failure)) << failure.problem;
  EXPECT_TRUE(WithoutChecksum(rewritten) == WithoutChecksum(launcher_));
}

TEST_P(EachLauncher, VersionInformationIsReadBackAndTakenOutAgain) {
  Bytes versioned = launcher_;
  std::string error;
  ASSERT_TRUE(SetLauncherVersion(&versioned, GetParam(), AuthorInfo(), &error)) << error;
  // Version information must fit without the image growing.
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
  // Both binary version quadruples must read 2, 10, 0, 0.
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.fileVersion));
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.productVersion));

  launcher_resources::PeImage pe;
  ASSERT_TRUE(launcher_resources::ReadPeImage(versioned.data(), versioned.size(), &pe, &error));
  // The stored checksum must match one recomputed over the edited image, with the checksum field's
  // own offset passed to ImageChecksum.
  EXPECT_EQ(StoredChecksum(versioned), launcher_resources::ImageChecksum(versioned.data(), versioned.size(),
                                                                         pe.ChecksumOffset()));

  // The icon is the same group of the same pictures, wherever it now lies.
  launcher_resources::LauncherIcon before, after;
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(launcher_.data(), launcher_.size(), "before", &before, &error));
  ASSERT_TRUE(launcher_resources::ReadLauncherIcon(versioned.data(), versioned.size(), "after", &after, &error)) << error;
  // Each icon group is compared as an .ico file built from its own image, so the pictures may lie
  // elsewhere after the edit and still compare equal.
  EXPECT_TRUE(launcher_resources::GroupAsIcoFile(launcher_.data(), before.entries) ==
              launcher_resources::GroupAsIcoFile(versioned.data(), after.entries));

  Bytes plain;
  // Taking the version information out gives the built launcher back, checksum aside; an image
  // without version information is refused.
  ASSERT_TRUE(WithoutVersion(versioned.data(), versioned.size(), &plain));
  EXPECT_TRUE(WithoutChecksum(plain) == WithoutChecksum(launcher_));
  EXPECT_FALSE(WithoutVersion(launcher_.data(), launcher_.size(), &plain)) << "the built image has none";
  EXPECT_FALSE(ReadLauncherVersion(launcher_.data(), launcher_.size()).present);
}

// Icon first or version first must give the same bytes, checksum aside.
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
                           // Names the cases Six and Nine by the file name.
                           return std::string(strstr(info.param, "six") ? "Six" : "Nine");
                         });

// The number after the first ": " in the error, read in decimal: an error ending in "': 312" gives
// 312; no colon, or no digits there, gives 0.
uint64_t BytesOver(const std::string& error) {
  size_t colon = error.find(": ");
  return colon == std::string::npos ? 0 : strtoull(error.c_str() + colon + 2, nullptr, 10);
}

TEST(NoRoom, IsRefusedWithTheBytesOverAndTheLauncherUnchanged) {
  Bytes six = WindowsProgram("base-six.exe");
  if (six.empty()) GTEST_SKIP() << "the Windows build has not made base-six.exe";
  std::string error;
  // Room 0: the filler takes all of the spare room.
  Bytes full = launcher_fixture::LeavingRoom(six, 0);
  Bytes untouched = full;
  ASSERT_FALSE(SetLauncherVersion(&untouched, "full.exe", AuthorInfo(), &error));
  // The refused edit leaves the filled launcher unchanged.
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
  // kLongestText characters, each taking two UTF-16 units.
  for (size_t i = 0; i < kLongestText; ++i) longest += "🎬";
  VersionInfo info;
  std::string error;
  // The largest version and a file name of kLongestText characters: that many minus 4 n's, then
  // .exe.
  ASSERT_EQ(MakeVersionInfo({"65535.65535.65535.65535", longest, longest, longest, longest},
                            std::string(kLongestText - 4, 'n') + ".exe", &info, &error),
            Field::kNone)
      << error;
  Bytes versioned = launcher_;
  EXPECT_TRUE(SetLauncherVersion(&versioned, GetParam(), info, &error)) << error;
}

// A synthetic program shape with the given alignments; relocations says whether it carries a
// relocation section.
hostile::ProgramShape RelocationsAt(uint32_t fileAlignment, uint32_t sectionAlignment, bool relocations = true) {
  hostile::ProgramShape shape;
  shape.fileAlignment = fileAlignment;
  shape.sectionAlignment = sectionAlignment;
  shape.relocations = relocations;
  return shape;
}

// The usual 512-byte file and 4096-byte section alignments, with the resources or relocations
// shifted by the given bytes off their aligned places.
hostile::ProgramShape Misplaced(uint32_t resourcesBy, uint32_t relocationsBy) {
  hostile::ProgramShape shape = RelocationsAt(0x200, 0x1000);
  shape.resourcesMisplacedBy = resourcesBy;
  shape.relocationsMisplacedBy = relocationsBy;
  return shape;
}

// The two edits of a launcher image, for the refusals they share: each names
// the image and why it cannot take the edit, in the same words.
struct LauncherEdit {
  const char* gives;  // what the refusal says the image cannot be given
  bool (*apply)(Bytes* image, std::string* error);
};

// Both edits name the image bad.exe, so the expected message can be built from edit.gives and
// reason alone.
bool GiveIcon(Bytes* image, std::string* error) {
  Bytes icon = icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0}));
  return launcher_resources::SetLauncherIcon(image, "bad.exe", icon, "icon.png", error);
}

bool GiveVersion(Bytes* image, std::string* error) { return SetLauncherVersion(image, "bad.exe", AuthorInfo(), error); }

const LauncherEdit kIconEdit = {"an icon", GiveIcon};
const LauncherEdit kVersionEdit = {"version information", GiveVersion};

// Each case expects the whole message and an image unchanged byte for byte.
TEST(BadLauncher, IsNamedWithTheReasonAndLeftAsItWas) {
  Bytes six = WindowsProgram("base-six.exe");
  Bytes player = WindowsProgram("midi.exe");
  if (six.empty() || player.empty()) GTEST_SKIP() << "the Windows build has not made the launchers";
  launcher_resources::PeImage pe;
  std::string error;
  ASSERT_TRUE(launcher_resources::ReadPeImage(six.data(), six.size(), &pe, &error));
  Bytes paddingUsed = six;
  // A nonzero last byte puts data into the zero padding after the sections.
  paddingUsed.back() = 1;
  Bytes relocationsUnnamed = six;
  // Zeroing the relocation directory's 8 bytes, address and size, leaves the section after the
  // resources unnamed as base relocations.
  memset(relocationsUnnamed.data() + pe.DirectoryOffset(launcher_resources::kRelocationDirectory), 0, 8);
  // The built image's alignments are 512 and 4096 bytes.
  auto declaring = [&](uint32_t fileAlignment, uint32_t sectionAlignment) {
    Bytes image = six;
    // In the optional header, offset 32 holds SectionAlignment and offset 36 FileAlignment.
    core::WriteLe32(image.data() + pe.optionalHeader + 32, sectionAlignment);
    core::WriteLe32(image.data() + pe.optionalHeader + 36, fileAlignment);
    return image;
  };
  struct Case {
    const char* name;
    const LauncherEdit& edit;
    Bytes image;
    std::string reason;
  };
  // 33280 is 32.5 times 1024 and 516096 is 7.875 times 65536, so the real resource section sits
  // off each enlarged alignment; 520 and 1032 are 8 bytes past multiples of 512.
  const Case cases[] = {
      {"icon: not a program", kIconEdit, Bytes(6000, 'x'), "no MZ header"},
      {"icon: a program without the main icon", kIconEdit, player, "it has no icon group MAINICON"},
      {"version: not a program", kVersionEdit, Bytes(6000, 'x'), "no MZ header"},
      {"version: a program without resources", kVersionEdit, player,
       "its resources do not fill a section of their own"},
      {"version: padding holds data", kVersionEdit, paddingUsed, "bytes other than zeros follow its sections"},
      {"version: another section after the resources", kVersionEdit, relocationsUnnamed,
       "a section other than the base relocations follows its resources"},
      {"icon: file alignment below 512", kIconEdit, declaring(256, 0x1000),
       "its file alignment of 256 bytes is not from 512 to 65536"},
      {"version: file alignment of 128 KiB", kVersionEdit, declaring(0x20000, 0x20000),
       "its file alignment of 131072 bytes is not from 512 to 65536"},
      {"icon: file alignment larger than the section alignment", kIconEdit, declaring(0x2000, 0x1000),
       "its section alignment of 4096 bytes is smaller than its file alignment of 8192 bytes"},
      {"version: below a page, alignments that differ", kVersionEdit, declaring(0x200, 0x400),
       "its file alignment of 512 bytes differs from its section alignment of 1024 bytes, which is below a page"},
      {"version: no power of two", kVersionEdit, declaring(0x300, 0x1000),
       "its section or file alignment is no power of two"},
      {"icon: resources off a larger file alignment", kIconEdit, declaring(0x400, 0x1000),
       "its resource section's file offset 33280 is not a multiple of its file alignment 1024"},
      {"version: resources off a larger section alignment", kVersionEdit, declaring(0x200, 0x10000),
       "its resource section's address 516096 is not a multiple of its section alignment 65536"},
      {"version: resources on a 2 GiB alignment", kVersionEdit,
       hostile::StampedLauncher(RelocationsAt(0x200, 0x80000000u, false), 0x80000000u, six.size()),
       "its section alignment of 2147483648 bytes puts the end of its image past 4 GiB"},
      {"version: resources off the file alignment", kVersionEdit,
       hostile::StampedLauncher(Misplaced(8, 0), hostile::kResourceAddress, six.size()),
       "its resource section's file offset 520 is not a multiple of its file alignment 512"},
      {"version: relocations off the file alignment", kVersionEdit,
       hostile::StampedLauncher(Misplaced(0, 8), hostile::kResourceAddress, six.size()),
       "its relocation section's file offset 1032 is not a multiple of its file alignment 512"},
  };
  // error is overwritten by each edit and compared in full.
  for (const Case& c : cases) {
    Bytes image = c.image;
    EXPECT_FALSE(c.edit.apply(&image, &error)) << c.name;
    EXPECT_EQ(error, std::string("the launcher image 'bad.exe' is no launcher packtool can give ") + c.edit.gives +
                         ": " + c.reason)
        << c.name;
    EXPECT_TRUE(image == c.image) << c.name;
  }
}

// Rounds up to the next multiple: 5000 with 4096 gives 8192, and an aligned value stays as it is.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The resources, filling their section's addresses but for a little, grow
// past them, and the relocations move behind them: both land on the alignments the image declares, the
// relocations' bytes and their directory entry go along, and SizeOfImage
// covers them.
TEST(Alignments, AreKeptByTheSectionsARewriteMoves) {
  struct Case {
    const char* name;
    hostile::ProgramShape shape;
    uint32_t resourceAddress;
  };
  const Case cases[] = {
      {"512 and 4096 bytes, as linkers lay out", RelocationsAt(0x200, 0x1000), hostile::kResourceAddress},
      {"4 KiB both", RelocationsAt(0x1000, 0x1000), hostile::kResourceAddress},
      {"1 KiB and 8 KiB", RelocationsAt(0x400, 0x2000), 0x2000},
      {"512 bytes both, below a page", RelocationsAt(0x200, 0x200), 0x200},
  };
  for (const Case& c : cases) {
    // For section alignments of 4096 and more the resources fill all but 256 bytes of one unit
    // (3840 for 4096); below a page they fill 100 bytes.
    size_t filling = c.shape.sectionAlignment >= 0x1000 ? c.shape.sectionAlignment - 0x100 : 100;
    Bytes image =
        hostile::StampedLauncher(c.shape, c.resourceAddress, core::PackageOffset(core::Variant::kSix), filling);
    launcher_resources::PeImage before;
    std::string error;
    ASSERT_TRUE(launcher_resources::ReadPeImage(image.data(), image.size(), &before, &error)) << c.name;
    // The last section is the relocation section; its bytes are kept to check they move unchanged.
    const launcher_resources::PeSection oldRelocs = before.sections.back();
    Bytes relocationBytes(image.begin() + oldRelocs.rawOffset,
                          image.begin() + oldRelocs.rawOffset + oldRelocs.rawSize);

    Bytes versioned = image;
    ASSERT_TRUE(SetLauncherVersion(&versioned, c.name, AuthorInfo(), &error)) << c.name << ": " << error;
    launcher_resources::PeImage after;
    ASSERT_TRUE(launcher_resources::ReadPeImage(versioned.data(), versioned.size(), &after, &error)) << c.name;
    // After the edit there are still just the resources and the relocations.
    ASSERT_EQ(after.sections.size(), 2u) << c.name;
    const launcher_resources::PeSection& rsrc = after.sections[0];
    const launcher_resources::PeSection& relocs = after.sections[1];
    // The grown resources push the relocations to a higher address.
    EXPECT_GT(relocs.virtualAddress, oldRelocs.virtualAddress) << c.name << ": the relocations did not move";
    for (const launcher_resources::PeSection* s : {&rsrc, &relocs}) {
      EXPECT_EQ(s->virtualAddress % c.shape.sectionAlignment, 0u) << c.name;
      EXPECT_EQ(s->rawOffset % c.shape.fileAlignment, 0u) << c.name;
      EXPECT_EQ(s->rawSize % c.shape.fileAlignment, 0u) << c.name;
    }
    // The relocations start no earlier than the resources' end in memory and exactly at their end
    // in the file.
    EXPECT_GE(relocs.virtualAddress, rsrc.virtualAddress + rsrc.virtualSize) << c.name;
    EXPECT_EQ(relocs.rawOffset, rsrc.rawOffset + rsrc.rawSize) << c.name;
    EXPECT_TRUE(Bytes(versioned.begin() + relocs.rawOffset, versioned.begin() + relocs.rawOffset + relocs.rawSize) ==
                relocationBytes)
        << c.name;
    // The relocation directory entry follows the section to its new address.
    EXPECT_EQ(after.Directory(launcher_resources::kRelocationDirectory).address, relocs.virtualAddress) << c.name;
    // SizeOfImage must end at the relocations, rounded up: address 0x3000 and size 0x20 with 4096
    // give 0x4000.
    EXPECT_EQ(core::ReadLe32(versioned.data() + after.SizeOfImageOffset()),
              AlignUp(relocs.virtualAddress + uint64_t{relocs.virtualSize}, c.shape.sectionAlignment))
        << c.name;
    LauncherVersion read = ReadLauncherVersion(versioned.data(), versioned.size());
    EXPECT_TRUE(read.present && read.readable) << c.name << ": " << read.problem;
  }
}

// Gives every directory of `image`'s resource tree and every data entry
// values of their own, as some resource compilers write them.
void StampTree(Bytes* image, uint64_t root, uint32_t at, uint16_t level, uint32_t* count) {
  // Each directory's 16-byte header gets characteristics, time stamp, major level + 1 and minor
  // count, with count rising depth first so no two directories are alike.
  uint8_t* directory = image->data() + root + at;
  ++*count;
  core::WriteLe32(directory, 0x1000u + *count);
  core::WriteLe32(directory + 4, 0x5F000000u + *count);
  core::WriteLe16(directory + 8, static_cast<uint16_t>(level + 1));
  core::WriteLe16(directory + 10, static_cast<uint16_t>(*count));
  // The entry count is the named entries plus the numbered ones; each 8-byte entry follows the
  // header.
  uint32_t entries = core::ReadLe16(directory + 12) + core::ReadLe16(directory + 14);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t target = core::ReadLe32(image->data() + root + at + 16 + 8 * i + 4);
    // A set high bit marks a subdirectory offset; otherwise the offset leads to a data entry,
    // whose code page and reserved fields get their own values.
    if ((target & 0x80000000u) != 0) {
      StampTree(image, root, target & 0x7FFFFFFFu, static_cast<uint16_t>(level + 1), count);
    } else {
      core::WriteLe32(image->data() + root + target + 8, 1250u + *count + i);
      core::WriteLe32(image->data() + root + target + 12, 0xABC00000u + *count + i);
    }
  }
}

// A failed read fails the test and returns whatever was collected.
std::vector<launcher_resources::Resource> ResourcesOf(const Bytes& image) {
  std::vector<launcher_resources::Resource> resources;
  std::string problem;
  EXPECT_TRUE(launcher_resources::ReadResources(image.data(), image.size(), &resources, &problem)) << problem;
  return resources;
}

// Two resources match when the stamps of all kResourceLevels directories on their path and their
// data entry agree.
bool SameStamps(const launcher_resources::Resource& a, const launcher_resources::Resource& b) {
  return std::equal(a.directories, a.directories + launcher_resources::kResourceLevels, b.directories) &&
         a.entry == b.entry;
}

TEST_P(EachLauncher, ResourceStampsAreKeptThroughTheIconAndTheVersionEdit) {
  Bytes stamped = launcher_;
  launcher_resources::PeImage pe;
  std::string error;
  ASSERT_TRUE(launcher_resources::ReadPeImage(stamped.data(), stamped.size(), &pe, &error));
  uint32_t count = 0;
  // The tree's root is the file offset of the section holding the resource directory; stamping
  // starts there at offset 0 and level 0.
  StampTree(&stamped, pe.SectionAt(pe.Directory(launcher_resources::kResourceDirectory).address)->rawOffset, 0, 0,
            &count);
  std::vector<launcher_resources::Resource> before = ResourcesOf(stamped);
  ASSERT_FALSE(before.empty());

  Bytes withIcon = stamped;
  Bytes icon = icon_fixture::PngFile(icon_fixture::Artwork(64, {255, 140, 0}));
  ASSERT_TRUE(launcher_resources::SetLauncherIcon(&withIcon, "stamped", icon, "icon.png", &error)) << error;
  Bytes edited = withIcon;
  ASSERT_TRUE(SetLauncherVersion(&edited, "stamped", AuthorInfo(), &error)) << error;

  std::vector<launcher_resources::Resource> after = ResourcesOf(edited);
  // The version edit adds exactly one resource; the icon edit adds none.
  ASSERT_EQ(after.size(), before.size() + 1);
  size_t kept = 0;
  for (const launcher_resources::Resource& r : after) {
    if (r.type.Is(kResourceTypeVersion)) {
      // A first version resource is stamped as the root of its tree.
      for (const launcher_resources::DirectoryStamp& stamp : r.directories) {
        // Each level of the new version resource carries the root's stamp, taken from the first
        // old resource, since all resources share the root.
        EXPECT_TRUE(stamp == before.front().directories[0]);
      }
      continue;
    }
    for (const launcher_resources::Resource& old : before) {
      // Each old resource is found by type, name and language; kept must end equal to their count.
      if (old.type == r.type && old.name == r.name && old.language == r.language) {
        EXPECT_TRUE(SameStamps(old, r)) << "type " << r.type.id << ", name " << r.name.id << r.name.name;
        ++kept;
      }
    }
  }
  EXPECT_EQ(kept, before.size());

  // New version information takes the place and the stamps of the old, and
  // taking it out gives the stamped launcher back as it was.
  Bytes again = edited;
  ASSERT_TRUE(SetLauncherVersion(&again, "stamped", AuthorInfo(), &error)) << error;
  // A second version edit over the first gives identical bytes.
  EXPECT_TRUE(again == edited);
  Bytes plain;
  ASSERT_TRUE(WithoutVersion(edited.data(), edited.size(), &plain));
  // Taking the version out gives the iconned image back, checksum aside.
  EXPECT_TRUE(WithoutChecksum(plain) == WithoutChecksum(withIcon));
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
  // é is two UTF-8 bytes and 🎬 two UTF-16 units, so 255 of either fits; the limit counts
  // characters, and a 256th is refused.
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
  // CheckFields returns the first field at fault; for a refusal only the start of the message is
  // compared.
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
  // Only the given CompanyName and the always present OriginalFilename, in that order.
  EXPECT_EQ(keys, (std::vector<std::string>{"CompanyName", "OriginalFilename"}));
  VersionInfo read;
  // Encoding and decoding must round-trip the fields.
  Bytes bytes = EncodeVersionResource(info);
  ASSERT_TRUE(DecodeVersionResource(bytes.data(), bytes.size(), &read, &error)) << error;
  EXPECT_EQ(FieldsOf(read).version, "") << "no version given, none shown";
  EXPECT_EQ(FieldsOf(read).company, "Acme");
  // With nothing given, language and code page are kEnglishUs and kUnicodeCodePage.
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
  // The project's major, minor and patch numbers, with a fourth number of 0.
  const uint16_t expected[4] = {PROJECT_VERSION_MAJOR, PROJECT_VERSION_MINOR, PROJECT_VERSION_PATCH, 0};
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.fileVersion));
  EXPECT_TRUE(std::equal(expected, expected + 4, read.info.productVersion));
  EXPECT_EQ(read.info.language, kEnglishUs);
  EXPECT_EQ(read.info.codePage, kUnicodeCodePage);
  std::vector<std::string> keys;
  for (const VersionString& s : read.info.strings) keys.push_back(s.key);
  // The seven keys the resource compiler wrote, in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                             "OriginalFilename", "ProductName", "ProductVersion"}));
  ASSERT_NE(read.info.Find("OriginalFilename"), nullptr);
  EXPECT_EQ(*read.info.Find("OriginalFilename"), "packtool.exe");
  EXPECT_EQ(*read.info.Find("FileVersion"), PROJECT_VERSION_TEXT);
}

// Other resource compilers count a string's length in bytes, and put the
// translation first; what matters is the text up to its NUL.
TEST(VersionResource, ReadsWhatOtherCompilersWrite) {
  // Builds one block: a 6-byte header, the key as UTF-16 with its NUL, padding to 4 bytes, the
  // value, then each child 4-aligned; the length is written last. Translation: 6 + 24 = 30, padded
  // to 32, plus 4 value bytes gives 36.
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
  // Show in UTF-16 with its NUL, 10 bytes; the block's value length counts bytes, not characters.
  Bytes name = {'S', 0, 'h', 0, 'o', 0, 'w', 0, 0, 0};
  Bytes product = block("ProductName", static_cast<uint16_t>(name.size()), 1, name, {});
  Bytes table = block("041904e3", 0, 1, {}, {product});
  // The pair is language 0x0419 and code page 0x04E3, which is 1251.
  Bytes translation = block("Translation", 4, 0, {0x19, 0x04, 0xE3, 0x04}, {});
  // VarFileInfo comes before StringFileInfo here.
  Bytes root = block("VS_VERSION_INFO", 0, 0, {},
                     {block("VarFileInfo", 0, 1, {}, {translation}), block("StringFileInfo", 0, 1, {}, {table})});
  VersionInfo info;
  std::string error;
  ASSERT_TRUE(DecodeVersionResource(root.data(), root.size(), &info, &error)) << error;
  ASSERT_NE(info.Find("ProductName"), nullptr);
  EXPECT_EQ(*info.Find("ProductName"), "Show");
  EXPECT_EQ(info.language, 0x0419);
  EXPECT_EQ(info.codePage, 1251);

  // The length field claims one byte more than there is, and the data is cut at 3, 40 and all but
  // 1 bytes; each must be refused as damaged.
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
  // The bytes are summed as 16-bit little-endian words, a lone last byte counting as a low byte,
  // with the carry folded in at each step.
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    sum += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // Bytes FF FF 01 00 sum to 0xFFFF, then 0x10000, which folds to 1; adding the length 4 gives 5.
  return static_cast<uint32_t>(((sum & 0xFFFF) + (sum >> 16)) + bytes.size());
}

// A package is summed as it is written, in pieces of any length.
TEST(Checksum, SummedInPiecesIsTheChecksumOfTheWhole) {
  // An odd length of 1001 leaves the last word one byte short.
  Bytes bytes(1001);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  uint32_t whole = ReferenceChecksum(bytes);
  // Pieces of odd length put word boundaries inside a piece: split 999 gives pieces of 999, 1 and
  // 1 bytes.
  for (size_t split : {size_t{0}, size_t{1}, size_t{500}, size_t{999}}) {
    launcher_resources::RunningChecksum sum;
    sum.Add(bytes.data(), split);
    sum.Add(bytes.data() + split, 1);
    sum.Add(bytes.data() + split + 1, bytes.size() - split - 1);
    EXPECT_EQ(sum.Value(), whole) << split;
  }
}

}  // namespace
