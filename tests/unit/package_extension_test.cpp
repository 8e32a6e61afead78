// The extension record after a package's last segment: written and read
// back, and every damaged or hostile record ignored with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_builder.h"
#include "package_extension.h"

namespace {

using fixture::BuildExtension;
using fixture::BundleFiles;

// Read callback over an in-memory file: the context is the std::string, and it returns how many
// bytes it copied. At or past the end it returns 0, and near the end it returns fewer than asked;
// for a 10-byte file, offset 8 and count 7 copy 2 bytes.
uint32_t ReadFrom(void* context, uint64_t offset, void* out, uint32_t count) {
  const std::string& file = *static_cast<const std::string*>(context);
  if (offset >= file.size()) return 0;
  size_t n = std::min<size_t>(count, file.size() - offset);
  file.copy(static_cast<char*>(out), n, offset);
  return static_cast<uint32_t>(n);
}

// One call's outcome: the verdict, the parsed record and the buffer the reader was given for the
// directory.
struct Read {
  core::ExtensionVerdict verdict;
  core::ExtensionRecord record;
  // Sized to kMaxBundleDirectorySize, the largest directory the limits allow, and handed to
  // ReadExtension with that size.
  std::vector<uint8_t> directory = std::vector<uint8_t>(core::kMaxBundleDirectorySize);
};

// The record at `offset` of `file`, read through a scratch buffer of 7 bytes
// so the checksum is taken in many pieces.
Read ReadRecord(const std::string& file, uint64_t offset = 0) {
  // The library reads the directory into this Read's own buffer, so the record and buffer come
  // back together in one value.
  Read read;
  uint8_t scratch[7];
  // The context is a plain void*, so the const is cast away; ReadFrom only reads through it. The
  // file's size is passed as the end the record may not pass.
  read.verdict = core::ReadExtension(ReadFrom, const_cast<std::string*>(&file), offset, file.size(),
                                     read.directory.data(), static_cast<uint32_t>(read.directory.size()), scratch,
                                     sizeof scratch, &read.record);
  return read;
}

// A 700-byte file, a small one under a folder and an empty one, so the record holds a zero-length
// file and names with slashes. The damage cases below rely on the first file's 700 bytes.
BundleFiles ThreeFiles() {
  return {{"movie.flv", fixture::Bytes(700, 1)}, {"data/level1.xml", "<level/>"}, {"fscommand/run.bat", ""}};
}

// Writes `value` little-endian over four bytes starting at `at`, low byte first; 0x80000000
// becomes 00 00 00 80. It overwrites and never grows the string.
void Put32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(ExtensionRecord, ReadsBackTheLimitAndEveryFile) {
  const std::string prefix = fixture::Bytes(1000, 9);
  // The default, an ordinary limit, the longest allowed and "none" each make the same trip through
  // writer and reader.
  for (uint32_t limit : {core::kRunLimitDefault, 90u, core::kLongestRunLimitSeconds, core::kRunLimitNone}) {
    BundleFiles files = ThreeFiles();
    // Bytes after the record, as a signature's certificate table, change nothing.
    std::string file = prefix + BuildExtension(limit, files) + "certificate table";
    // The record starts after a 1000-byte prefix, as it would after a program's last segment.
    Read read = ReadRecord(file, prefix.size());
    ASSERT_EQ(read.verdict, core::kExtensionValid);
    EXPECT_EQ(read.record.runLimit, limit);
    EXPECT_EQ(read.record.fileCount, files.size());
    core::BundleCursor cursor = core::FirstBundleFile(read.record);
    core::BundleFile got;
    for (const auto& expected : files) {
      ASSERT_TRUE(core::NextBundleFile(read.record, &cursor, &got));
      EXPECT_EQ(std::string(got.name, got.nameLength), expected.first);
      // Offsets count from the start of the whole file, not from the record, so they index `file`
      // with its prefix directly.
      EXPECT_EQ(file.substr(got.offset, got.length), expected.second);
    }
    // After the last file the cursor reports no more.
    EXPECT_FALSE(core::NextBundleFile(read.record, &cursor, &got));
  }
}

// With no bytes between the offset and the end, the verdict is "absent", kept apart from a record
// cut short.
TEST(ExtensionRecord, NothingAfterTheLastSegmentIsNoRecord) {
  EXPECT_EQ(ReadRecord("").verdict, core::kExtensionAbsent);
  EXPECT_EQ(ReadRecord("abc", 3).verdict, core::kExtensionAbsent);
}

// Cut at every byte: at every field, within the directory and the files.
TEST(ExtensionRecord, CutAnywhereIsIgnored) {
  const std::string record = BuildExtension(600, ThreeFiles());
  // Every proper prefix from 1 byte up to one short of the whole must read as cut; zero bytes is
  // the absent case above.
  for (size_t length = 1; length < record.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(ReadRecord(record.substr(0, length)).verdict, core::kExtensionCut);
  }
}

TEST(ExtensionRecord, DamagedOrForeignRecordsAreIgnored) {
  // Each case damages its own copy, since the lambdas take the record by value. A change without
  // RestampExtension must fail the checksum unless an earlier check catches it first. A change
  // followed by RestampExtension gets a fresh checksum, so the reader gets past it to the field
  // being tested. Offsets follow the layout the cases touch: version at 8, length at 12, checksum
  // at 16, limit at 20, file count at 24, directory size at 28, then entries starting at 32.
  const std::string sound = BuildExtension(600, ThreeFiles());
  struct Case {
    const char* name;
    std::string (*damage)(std::string);
    core::ExtensionVerdict verdict;
  } cases[] = {
      {"a file's byte changed", [](std::string r) { r[r.size() - 20] ^= 1; return r; }, core::kExtensionBadChecksum},
      {"a name changed", [](std::string r) { r[40] ^= 1; return r; }, core::kExtensionBadChecksum},
      {"the limit changed", [](std::string r) { r[20] ^= 1; return r; }, core::kExtensionBadChecksum},
      {"the checksum changed", [](std::string r) { r[16] ^= 1; return r; }, core::kExtensionBadChecksum},
      {"version 2", [](std::string r) { Put32(&r, 8, 2); fixture::RestampExtension(&r); return r; },
       core::kExtensionUnknownVersion},
      {"version 0", [](std::string r) { Put32(&r, 8, 0); return r; }, core::kExtensionUnknownVersion},
      {"a signature's certificate table", [](std::string) { return std::string("\x10\x05\0\0\0\x02\x02\0", 8) + std::string(2000, 'c'); },
       core::kExtensionForeign},
      {"another magic", [](std::string r) { r[3] = '+'; return r; }, core::kExtensionForeign},
      {"a length shorter than the fixed fields", [](std::string r) { Put32(&r, 12, 31); return r; },
       core::kExtensionMalformed},
      {"a length past the end", [](std::string r) { Put32(&r, 12, static_cast<uint32_t>(r.size() + 1)); return r; },
       core::kExtensionCut},
      {"a limit past the longest", [](std::string r) { Put32(&r, 20, core::kLongestRunLimitSeconds + 1); fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"one file more than the directory holds", [](std::string r) { Put32(&r, 24, 4); fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"one file fewer", [](std::string r) { Put32(&r, 24, 2); fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"a directory past the record", [](std::string r) { Put32(&r, 28, static_cast<uint32_t>(r.size())); fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"a name running past the directory", [](std::string r) { r[36] = '\x7f'; fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"file lengths past the record's end", [](std::string r) { Put32(&r, 32, 701); fixture::RestampExtension(&r); return r; },
       core::kExtensionMalformed},
      {"a file of 2 GiB", [](std::string r) { Put32(&r, 32, 0x80000000u); fixture::RestampExtension(&r); return r; },
       core::kExtensionOverLimits},
      {"too many files", [](std::string r) { Put32(&r, 24, core::kMaxBundleFiles + 1); fixture::RestampExtension(&r); return r; },
       core::kExtensionOverLimits},
      {"a directory over its budget", [](std::string r) { Put32(&r, 28, core::kMaxBundleDirectorySize + 1); fixture::RestampExtension(&r); return r; },
       core::kExtensionOverLimits},
  };
  // Several cases are not restamped yet fail on something other than the checksum: magic, version
  // 0, a length below 32 and a length past the end. Those are therefore judged before the checksum
  // is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadRecord(c.damage(sound)).verdict, c.verdict);
  }
}

// Each claim passes on its own, so only the check on the total can refuse the record.
TEST(ExtensionRecord, FilesOverTheTotalBudgetAreIgnored) {
  // Two files that claim 2 GiB - 1 each: over the bundle's 1 GiB together.
  std::string record = BuildExtension(0, {{"a", "x"}, {"b", "y"}});
  // Each directory entry is a 4-byte length, a 2-byte name length, then the name. For a name of
  // one byte the second entry starts at 32 + 6 + 1 = 39.
  Put32(&record, 32, core::kMaxBundleFileBytes);
  Put32(&record, 32 + 6 + 1, core::kMaxBundleFileBytes);
  // Without restamping, the changed lengths would fail as a bad checksum before the total was ever
  // checked.
  fixture::RestampExtension(&record);
  EXPECT_EQ(ReadRecord(record).verdict, core::kExtensionOverLimits);
}

// 160 bytes is accepted and 161 refused, which pins the length limit. The names that pass include
// ones that merely begin with a device or reserved name, and a reserved name placed inside a
// folder.
TEST(BundleNames, EachHostileNameIsRefusedWithItsFault) {
  struct Case {
    std::string name;
    core::BundleNameFault fault;
  } cases[] = {
      {"", core::kNameEmpty},
      {std::string(161, 'a'), core::kNameTooLong},
      {"/etc/passwd", core::kNameAbsolute},
      {"\\Windows\\win.ini", core::kNameAbsolute},
      {"C:boot.ini", core::kNameAbsolute},
      {"//server/share/x", core::kNameAbsolute},
      {"a//b", core::kNameEmptyPart},
      {"data/", core::kNameEmptyPart},
      {"..", core::kNameDotPart},
      {"../escape.txt", core::kNameDotPart},
      {"data/../../escape.txt", core::kNameDotPart},
      {"./a", core::kNameDotPart},
      {"a\\..\\b", core::kNameBadCharacter},
      {"data:stream", core::kNameBadCharacter},
      {"what?.txt", core::kNameBadCharacter},
      {"tab\there", core::kNameBadCharacter},
      {"caf\xc3\xa9.txt", core::kNameBadCharacter},
      {"a.", core::kNameTrailingDotOrSpace},
      {"data /x", core::kNameTrailingDotOrSpace},
      {"CON", core::kNameDevice},
      {"con.txt", core::kNameDevice},
      {"data/nul", core::kNameDevice},
      {"nul .txt", core::kNameDevice},
      {"Com1.log", core::kNameDevice},
      {"lpt9", core::kNameDevice},
      {"conin$", core::kNameDevice},
      {"CONOUT$.x", core::kNameDevice},
      {"projector.exe", core::kNameReserved},
      {"PROJECTOR.EXE", core::kNameReserved},
      {"midi.mid", core::kNameReserved},
      {"Midi.exe", core::kNameReserved},
      {"ml.dat", core::kNameReserved},
      {"temp.dat", core::kNameReserved},
      {"Midi.exe/inside", core::kNameReserved},
      {"fscommand", core::kNameReserved},
      {"a.txt", core::kNameOk},
      {"fscommand/run.bat", core::kNameOk},
      {"data/projector.exe", core::kNameOk},
      {"console.txt", core::kNameOk},
      {"com10.txt", core::kNameOk},
      {"nul-free", core::kNameOk},
      {".hidden", core::kNameOk},
      {"a b/c d.e", core::kNameOk},
      {std::string(160, 'a'), core::kNameOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::CheckBundleName(c.name.data(), c.name.size()), c.fault);
    // The launcher ignores a record that carries such a name, whatever file it is.
    if (c.fault == core::kNameOk) continue;
    // A sound name goes first, so faultIndex must be 1. That shows the index counts from zero and
    // points at the offending entry, not at the first.
    Read read = ReadRecord(BuildExtension(0, {{"first.txt", "1"}, {c.name, "2"}}));
    EXPECT_EQ(read.verdict, core::kExtensionBadName);
    EXPECT_EQ(read.record.faultIndex, 1u);
    EXPECT_EQ(read.record.nameFault, c.fault);
  }
}

// Names are compared without regard to case. A file collides with any name that uses it as a
// folder, but a shared prefix without a slash, as in "data" and "data2/x", does not collide.
TEST(BundleNames, DuplicatesAndFilesWhereFoldersGoCollide) {
  struct Case {
    const char* a;
    const char* b;
    bool collide;
  } cases[] = {
      {"a.txt", "a.txt", true},   {"a.txt", "A.TXT", true},     {"data", "data/x", true},
      {"Data/x", "data", true},   {"data/x", "data/y", false},  {"data", "data2/x", false},
      {"a", "ab", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    Read read = ReadRecord(BuildExtension(0, {{c.a, "1"}, {c.b, "2"}}));
    EXPECT_EQ(read.verdict, c.collide ? core::kExtensionBadName : core::kExtensionValid);
    if (c.collide) {
      // Only a collision's fault is checked; a clean pair leaves nameFault unchecked.
      EXPECT_EQ(read.record.nameFault, core::kNameCollides);
    }
  }
}

TEST(ExtensionRecord, TheWriterRefusesWhatBreaksTheLimits) {
  std::vector<std::string> names;
  // All names are pushed before any c_str is taken, since growing the vector may move the strings
  // and leave earlier pointers dangling.
  for (uint32_t i = 0; i <= core::kMaxBundleFiles; ++i) names.push_back("f" + std::to_string(i));
  std::vector<core::BundleFileSpec> specs;
  for (const std::string& name : names) specs.push_back({name.c_str(), 1});
  // ExtensionHeadSize returns 0 for one file too many, and also for a name one byte too long.
  EXPECT_EQ(core::ExtensionHeadSize(specs.data(), core::kMaxBundleFiles + 1), 0u);
  EXPECT_NE(core::ExtensionHeadSize(specs.data(), core::kMaxBundleFiles), 0u);
  std::string longName(core::kMaxBundleNameLength + 1, 'n');
  core::BundleFileSpec tooLong = {longName.c_str(), 1};
  EXPECT_EQ(core::ExtensionHeadSize(&tooLong, 1), 0u);
  core::BundleFileSpec huge[] = {{"a", core::kMaxBundleFileBytes}, {"b", core::kMaxBundleFileBytes}};
  std::vector<uint8_t> head(core::ExtensionHeadSize(huge, 2));
  uint32_t length = 0;
  // Two files at the per-file maximum exceed the total, and the encoder refuses them.
  EXPECT_FALSE(core::EncodeExtensionHead(0, huge, 2, head.data(), &length));
}

// The fixture lays records out on its own; the library's writer must agree.
TEST(ExtensionRecord, TheWritersHeadIsTheFixturesLayout) {
  BundleFiles files = ThreeFiles();
  std::vector<core::BundleFileSpec> specs;
  for (const auto& file : files) specs.push_back({file.first.c_str(), static_cast<uint32_t>(file.second.size())});
  // The head is sized by the library, then filled by EncodeExtensionHead, which sets `length` to
  // the whole record's size.
  std::string head(core::ExtensionHeadSize(specs.data(), 3), '\0');
  uint32_t length = 0;
  ASSERT_TRUE(core::EncodeExtensionHead(600, specs.data(), 3, reinterpret_cast<uint8_t*>(&head[0]), &length));
  std::string record = head;
  for (const auto& file : files) record += file.second;
  // The encoder sees only sizes, not contents, while the checksum also covers the files' bytes, so
  // it is stamped after the contents are appended.
  fixture::RestampExtension(&record);
  EXPECT_EQ(length, record.size());
  EXPECT_EQ(record, BuildExtension(600, files));
}

TEST(ExtensionRecord, Crc32IsTheCommonOne) {
  // The common CRC-32 check value for "123456789".
  EXPECT_EQ(core::Crc32(0, "123456789", 9), 0xCBF43926u);
  // Feeding the previous result back in continues the sum, so the CRC taken in pieces equals the
  // CRC taken whole. The 7-byte scratch read depends on this.
  EXPECT_EQ(core::Crc32(core::Crc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

}  // namespace
