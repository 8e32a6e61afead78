// Signed packaged files: packtool finds the certificate table behind the
// package, reports it and its padding as what they are, still knows the
// launcher image whose headers signing changed, extracts as from the unsigned
// file, and can take the signature off again.
#include <gtest/gtest.h>

#include <regex>

#include "package_builder.h"
#include "package_extension.h"
#include "pe_image.h"
#include "project_version.h"
#include "signature.h"
#include "signing_fixture.h"

namespace {

using core::Variant;
using namespace packtool_test;

// The launchers are PE-shaped images and are passed to every command as built-in images. Both
// variants are therefore recognised as this tool's own without --launcher.
class PacktoolSignature : public testing::Test {
 protected:
  // images_ keeps spans into six_, nine_ and player_, so it holds only while those members live
  // and keep their contents.
  PacktoolSignature() {
    images_.six = {six_.data(), six_.size()};
    images_.nine = {nine_.data(), nine_.size()};
    images_.player(core::SongFormat::kMidi) = {player_.data(), player_.size()};
  }

  // Calls the reader in memory, not through the command line, with both launchers listed. Any read
  // failure fails the test, but the report is returned anyway.
  packaging::PackageReport Read(const Bytes& file) {
    packaging::MemorySource source(file.data(), file.size());
    std::vector<packaging::LauncherImage> launchers = {{Variant::kSix, six_.data(), "built-in image", true, {}, {}},
                                                      {Variant::kNine, nine_.data(), "built-in image", true, {}, {}}};
    packaging::PackageReport report;
    std::string error;
    EXPECT_TRUE(packaging::ReadPackage(&source, launchers, nullptr, &report, &error)) << error;
    return report;
  }

  // The file path goes right after the subcommand: {"show", "--json"} becomes show <path> --json.
  Outcome Run(const Bytes& file, std::vector<std::string> args) {
    WriteFile(scratch_ / "signed.exe", file);
    args.insert(args.begin() + 1, scratch_ / "signed.exe");
    return Packtool(args, images_);
  }

  ScratchFolder scratch_;
  // The second argument is what the text report shows as the build's link time.
  Bytes six_ = PeLauncher(Variant::kSix, 1700000000, 61);
  Bytes nine_ = PeLauncher(Variant::kNine, 1700000001, 91);
  Bytes player_ = StandInPlayer();
  packaging::BuiltInImages images_;
};

struct LayoutCase {
  const char* name;
  Variant variant;
  core::PackageHeader header;
  uint32_t tableLength;
};

// The package end decides the padding: every remainder modulo 8 once.
TEST_F(PacktoolSignature, FindsTheTableAndItsPaddingBehindThePackage) {
  // Padding fills from the package end to the next multiple of 8. These ends leave remainders 0,
  // 2, 1, 7 and 5, giving paddings 0, 6, 7, 1 and 3. For example, a six package with a 10-byte
  // projector ends at 62464 + 288 + 10 = 62762, which is 2 past a boundary, so 6 zeros follow.
  const LayoutCase kCases[] = {
      {"padding 0", Variant::kSix, MusicHeader(0, 8, 0), 1520},
      {"padding 6", Variant::kSix, MusicHeader(0, 10, 0), 1520},
      {"padding 7", Variant::kSix, MusicHeader(0, 1, 0), 8},
      {"padding 1, music", Variant::kNine, MusicHeader(2, 1000, 503), 2048},
      {"padding 3, music", Variant::kSix, MusicHeader(1, 1000, 501), 1024},
  };
  for (const LayoutCase& c : kCases) {
    Bytes file = PackageOf(c.variant == Variant::kSix ? six_ : nine_, c.header, player_);
    // Taken before Sign appends, so it is the end of the unsigned content.
    uint64_t packageEnd = file.size();
    // Sign appends padding and a certificate table and points the security directory at the table;
    // the returned offset and padding are the truth to compare with.
    FakeSignature signature = Sign(&file, c.tableLength);

    packaging::PackageReport report = Read(file);
    ASSERT_EQ(report.readings.size(), 1u) << c.name;
    const packaging::PackageReading& reading = report.readings[0];
    EXPECT_TRUE(report.launcherRecognised && report.launcherOurs) << c.name;
    EXPECT_TRUE(reading.Valid()) << c.name;
    EXPECT_TRUE(reading.signature.present) << c.name;
    EXPECT_EQ(reading.signature.offset, signature.tableOffset) << c.name;
    EXPECT_EQ(reading.signature.length, c.tableLength) << c.name;
    EXPECT_EQ(reading.signature.padding, signature.padding) << c.name;
    EXPECT_EQ(reading.signature.contentEnd, packageEnd) << c.name;
    // Padding and table are fully accounted for, so nothing counts as unknown.
    EXPECT_EQ(reading.UnknownTrailingBytes(report.fileSize), 0u) << c.name;

    // The command line's JSON must agree with the in-memory report.
    Outcome json = Run(file, {"show", "--json"});
    EXPECT_EQ(json.code, 0) << c.name << json.out;
    nlohmann::json shown = ParseJson(json.out)["readings"][0];
    EXPECT_EQ(shown["signature"]["offset"], signature.tableOffset) << c.name << json.out;
    EXPECT_EQ(shown["signature"]["length"], c.tableLength) << c.name;
    EXPECT_EQ(shown["signature"]["padding"], signature.padding) << c.name;
    EXPECT_EQ(shown["trailing_bytes"], 0) << c.name;
  }
}

TEST_F(PacktoolSignature, TextReportNamesTheTableThePaddingAndTheBuild) {
  Bytes file = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  Sign(&file, 1520);
  Outcome show = Run(file, {"show"});
  EXPECT_EQ(show.code, 0) << show.err;
  // Offsets 62762 and 62768 follow from the padding 6 case: a package end of 62762 plus 6 zeros
  // puts the table on the 8-byte boundary 62768.
  for (const char* line : {"launcher: six-icon variant, ours (built-in image of " PROJECT_VERSION_TEXT
                           ", build linked 2023-11-14T22:13:20Z)",
                           "after the segments  0 bytes (ignored)",
                           "padding             offset 62762, length 6 (zeros before the certificate table)",
                           "certificate table   offset 62768, length 1520, Authenticode signature",
                           "valid: yes"}) {
    EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
  }
  // The same package unsigned shows no signature.
  Outcome unsigned_ = Run(PackageOf(six_, MusicHeader(0, 10, 0), player_), {"show"});
  EXPECT_NE(unsigned_.out.find("signature           none"), std::string::npos) << unsigned_.out;
}

// Bytes someone appended before signing are no padding: they stay unknown,
// while only what lies past the table is counted after it.
TEST_F(PacktoolSignature, KeepsUnknownBytesApartFromThePadding) {
  Bytes file = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  file.resize(file.size() + 3, 'z');
  Sign(&file, 64);
  // These bytes lie past the table and are counted in bytesAfterTable.
  file.resize(file.size() + 5, 'y');
  packaging::PackageReport report = Read(file);
  const packaging::PackageReading& reading = report.readings[0];
  EXPECT_TRUE(reading.Valid());
  // The 'z's stand between the package end and the zeros Sign wrote, so those zeros are not
  // padding. The package ends at 62762, the 'z's bring it to 62765, and three zeros reach 62768.
  // All 3 + 3 + 5 bytes are unknown.
  EXPECT_EQ(reading.signature.padding, 0u);
  EXPECT_EQ(reading.signature.bytesAfterTable, 5u);
  EXPECT_EQ(reading.UnknownTrailingBytes(file.size()), 3u + 3u + 5u);  // 'z's, zeros to the boundary, 'y's
}

TEST_F(PacktoolSignature, ATableInsideThePackageMakesItInvalid) {
  Bytes file = PackageOf(six_, MusicHeader(1, 1000, 500), player_);
  Sign(&file, 512);
  // The entry now names offset 62464 + 288 + 999, inside the 1000-byte projector, so the table
  // overlaps the package.
  SetSecurityEntry(&file, core::PackageOffset(Variant::kSix) + 288 + 999, 512);
  Outcome show = Run(file, {"show", "--json"});
  EXPECT_EQ(show.code, packtool::kExitInvalidPackage);
  EXPECT_EQ(BreachIds(show.out), std::vector<std::vector<std::string>>{{"signature_in_package"}}) << show.out;
  EXPECT_EQ(ParseJson(show.out)["readings"][0]["signature"]["overlaps_package"], true) << show.out;

  // A package with this breach is not extracted, and no output folder is made.
  Outcome extract = Run(file, {"extract", "-d", scratch_ / "out"});
  EXPECT_EQ(extract.code, packtool::kExitError);
  EXPECT_FALSE(FileExists(scratch_ / "out"));
}

TEST_F(PacktoolSignature, ATableCutShortIsReportedNotFatal) {
  Bytes file = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  Sign(&file, 1520);
  // The table now runs 100 bytes past the file end. That is reported as a number and does not make
  // the package invalid.
  file.resize(file.size() - 100);
  packaging::PackageReport report = Read(file);
  const packaging::PackageReading& reading = report.readings[0];
  EXPECT_TRUE(reading.Valid());
  EXPECT_EQ(reading.signature.bytesPastFileEnd, 100u);
  EXPECT_EQ(reading.UnknownTrailingBytes(file.size()), 0u);
}

// The same package is extracted unsigned and signed; the two folders must match name for name and
// byte for byte.
TEST_F(PacktoolSignature, ExtractGivesTheFilesOfTheUnsignedPackage) {
  Bytes unsignedFile = PackageOf(nine_, MusicHeader(2, 1000, 503), player_);
  Bytes signedFile = unsignedFile;
  Sign(&signedFile, 2048);
  WriteFile(scratch_ / "unsigned.exe", unsignedFile);
  ASSERT_EQ(Packtool({"extract", scratch_ / "unsigned.exe", "-d", scratch_ / "a"}, images_).code, 0);
  Outcome extract = Run(signedFile, {"extract", "-d", scratch_ / "b"});
  ASSERT_EQ(extract.code, 0) << extract.err;
  EXPECT_EQ(ListFolder(scratch_ / "b"), ListFolder(scratch_ / "a"));
  for (const std::string& name : ListFolder(scratch_ / "a")) {
    EXPECT_EQ(ReadFile(scratch_ / "b/" + name), ReadFile(scratch_ / "a/" + name)) << name;
  }
}

// Only the checksum can differ from the unsigned file: signing overwrote it.
TEST_F(PacktoolSignature, StrippingGivesBackTheUnsignedLengthAndHeaders) {
  Bytes unsignedFile = PackageOf(six_, MusicHeader(1, 1000, 501), player_);
  Bytes file = unsignedFile;
  Sign(&file, 1024);
  packaging::StrippedSignature stripped;
  std::string error;
  // The unsigned size is given as the content end, so everything from there (padding and table) is
  // removed.
  ASSERT_TRUE(packaging::StripSignature(&file, unsignedFile.size(), &stripped, &error)) << error;
  EXPECT_TRUE(stripped.stripped);
  EXPECT_EQ(stripped.tableLength, 1024u);
  // A six package with a 1000-byte projector and a 501-byte song ends 5 past an 8-byte boundary,
  // hence 3 bytes of padding.
  EXPECT_EQ(stripped.padding, 3u);
  ASSERT_EQ(file.size(), unsignedFile.size());
  uint32_t checksumAt = ChecksumOffset(file);
  // The checksum is stored little-endian; the top byte is widened to uint32 before the shift by
  // 24, so it never shifts into an int's sign bit.
  uint32_t checksum = file[checksumAt] | file[checksumAt + 1] << 8 | file[checksumAt + 2] << 16 |
                      uint32_t{file[checksumAt + 3]} << 24;
  EXPECT_EQ(checksum, launcher_resources::ImageChecksum(file.data(), file.size(), checksumAt));
  // The checksum must be the one computed over the stripped file. Copying back the unsigned file's
  // checksum must then leave no other difference.
  for (size_t i = 0; i < 4; ++i) file[checksumAt + i] = unsignedFile[checksumAt + i];
  EXPECT_TRUE(file == unsignedFile);

  // Stripping a file with no table reports stripped false and changes nothing.
  Bytes again = file;
  ASSERT_TRUE(packaging::StripSignature(&again, again.size(), &stripped, &error));
  EXPECT_FALSE(stripped.stripped);
  EXPECT_TRUE(again == file);
}

// Signing appends its padding and table after the extension record, which the
// signature then covers; the launcher still finds the record right after the
// last segment, and taking the signature off keeps it.
TEST_F(PacktoolSignature, AnExtensionRecordStaysFoundBeforeTheTable) {
  Bytes file = PackageOf(six_, MusicHeader(1, 1000, 501), player_);
  // The record starts right after the last segment, where it is looked for.
  uint64_t recordAt = file.size();
  Bytes record = ToBytes(fixture::BuildExtension(90, {{"data/a.txt", "bundled"}}));
  file.insert(file.end(), record.begin(), record.end());
  Bytes unsignedFile = file;
  FakeSignature signature = Sign(&file, 1024);
  // The table starts only after the record's last byte, so signing left the record where it was.
  EXPECT_GT(signature.tableOffset, recordAt + record.size() - 1);
  // The record must read as valid both with padding and table after it and without them.
  for (const Bytes* variant : {&file, &unsignedFile}) {
    // Buffers of the sizes ReadExtension is given: room for the largest bundle directory and a
    // 64-byte scratch area.
    std::vector<uint8_t> directory(core::kMaxBundleDirectorySize);
    uint8_t scratch[64];
    core::ExtensionRecord read;
    ASSERT_EQ(core::ReadExtension(ReadBytesOf, const_cast<Bytes*>(variant), recordAt, variant->size(),
                                  directory.data(), static_cast<uint32_t>(directory.size()), scratch, sizeof scratch,
                                  &read),
              core::kExtensionValid);
    EXPECT_EQ(read.runLimit, 90u);
    EXPECT_EQ(read.fileCount, 1u);
  }
  packaging::StrippedSignature stripped;
  std::string error;
  // After stripping, the record's bytes are unchanged at the same offset and the file is back to
  // its unsigned length.
  ASSERT_TRUE(packaging::StripSignature(&file, unsignedFile.size(), &stripped, &error)) << error;
  EXPECT_TRUE(std::equal(record.begin(), record.end(), file.begin() + static_cast<ptrdiff_t>(recordAt)));
  EXPECT_EQ(file.size(), unsignedFile.size());
}

TEST_F(PacktoolSignature, StrippingRefusesATableInsideTheContent) {
  Bytes file = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  uint64_t contentEnd = file.size();
  Sign(&file, 64);
  // 62464 + 100 = 62564, inside the package, which the error names.
  SetSecurityEntry(&file, core::PackageOffset(Variant::kSix) + 100, 64);
  Bytes before = file;
  packaging::StrippedSignature stripped;
  std::string error;
  // Refused without touching the file: it stays byte for byte as before.
  EXPECT_FALSE(packaging::StripSignature(&file, contentEnd, &stripped, &error));
  EXPECT_NE(error.find("certificate table at offset 62564"), std::string::npos) << error;
  EXPECT_TRUE(file == before);
}

// Headers that are no PE image the reader takes, or too short to hold a
// security directory, carry no signature to read.
TEST_F(PacktoolSignature, HeadersWithoutASecurityDirectoryHoldNoSignature) {
  // StandInLauncher gives no PE image, so no security directory can be read from it.
  Bytes noPe = PackageOf(StandInLauncher(Variant::kSix), MusicHeader(0, 10, 0), player_);
  Bytes fewDirectories = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  // In the PE layout these offsets follow, the signature is at 0x80 and the optional header at
  // 0x98, with its count of data directories at offset 92. A count of 4 stops before the security
  // directory, which is entry 4.
  fewDirectories[0x98 + 92] = 4;
  Bytes badMagic = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  // Zeroes the first byte of the optional header's magic.
  badMagic[0x98] = 0;
  Bytes manySections = PackageOf(six_, MusicHeader(0, 10, 0), player_);
  // The section count at 0x86 is set one above kMostSections.
  manySections[0x80 + 6] = launcher_resources::kMostSections + 1;
  for (const Bytes* file : {&noPe, &fewDirectories, &badMagic, &manySections}) {
    packaging::PeHeaderFields fields;
    // Only the first kPeHeaderBytes are searched, checked against the whole file size.
    EXPECT_FALSE(packaging::FindPeHeaderFields(file->data(), packaging::kPeHeaderBytes, file->size(), &fields));
    EXPECT_FALSE(Read(*file).readings[0].signature.present);
  }
}

// Signed on its own, a launcher image is longer than the variant and its
// signature would cover bytes the package replaces: refused, with the way out.
TEST_F(PacktoolSignature, ASignedLauncherFileIsRefusedWithTheReason) {
  // Signing the launcher alone appends padding and table, so the file is longer than the variant.
  // The error gives the table length (1520) and the padding (0).
  Bytes signedLauncher = six_;
  Sign(&signedLauncher, 1520);
  WriteFile(scratch_ / "base.exe", signedLauncher);
  WriteFile(scratch_ / "projector.exe", ProgramBytes(1000, 1));
  Outcome build = Packtool({"build", "--projector", scratch_ / "projector.exe", "--launcher", scratch_ / "base.exe",
                            "-o", scratch_ / "out.exe"},
                           images_);
  EXPECT_EQ(build.code, packtool::kExitError);
  // The message is also the way out: give the unsigned image, then sign the package.
  EXPECT_NE(build.err.find("bytes; it is signed (certificate table of 1520 bytes and 0 bytes of padding): give the "
                           "unsigned launcher image and sign the packaged file instead"),
            std::string::npos)
      << build.err;
  EXPECT_FALSE(FileExists(scratch_ / "out.exe"));
}

// Of the variant's length but with its security directory entry set: every
// package made from it would be called broken, as its signature would start
// inside the package. Refused wherever a launcher file is taken.
TEST_F(PacktoolSignature, ALauncherNamingACertificateTableIsRefusedWithTheReason) {
  // The length stays that of the variant, but the security entry names offset 62464, the six
  // package's start, so a package built on it would carry a table inside itself.
  Bytes launcher = six_;
  SetSecurityEntry(&launcher, core::PackageOffset(Variant::kSix), 4096);
  WriteFile(scratch_ / "base.exe", launcher);
  WriteFile(scratch_ / "projector.exe", ProgramBytes(1000, 1));
  WriteFile(scratch_ / "package.exe", PackageOf(six_, MusicHeader(0, 1000, 0), player_));
  // Every command here that takes a launcher file refuses it and writes no output.
  const std::vector<std::string> commands[] = {
      {"build", "--projector", scratch_ / "projector.exe", "--launcher", scratch_ / "base.exe", "-o",
       scratch_ / "out.exe"},
      {"rebase", scratch_ / "package.exe", "--launcher", scratch_ / "base.exe", "-o", scratch_ / "out.exe"},
  };
  for (const std::vector<std::string>& command : commands) {
    Outcome run = Packtool(command, images_);
    EXPECT_EQ(run.code, packtool::kExitError) << command[0];
    EXPECT_NE(run.err.find("base.exe' names a certificate table in its security directory (offset 62464, length "
                           "4096): give the unsigned launcher image and sign the packaged file instead"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(FileExists(scratch_ / "out.exe")) << command[0];
  }
}

}  // namespace
