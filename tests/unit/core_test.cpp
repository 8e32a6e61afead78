// The portable core: header decoding, segment plan and package checks,
// paths and the probe rule, placement arithmetic, and every message text.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "malformed_packages.h"
#include "messages.h"
#include "package_builder.h"
#include "package_layout.h"
#include "paths.h"
#include "placement.h"
#include "sha256.h"
#include "text.h"
#include "utf16.h"

namespace {

// A zeroed buffer the size of a header with only the given offsets set, so a test spells out just
// the bytes it cares about.
std::vector<uint8_t> HeaderBytes(std::initializer_list<std::pair<size_t, uint8_t>> set) {
  std::vector<uint8_t> bytes(core::kPackageHeaderSize, 0);
  for (auto [at, value] : set) bytes[at] = value;
  return bytes;
}

// ---- Header ------------------------------------------------------------------

TEST(PackageHeader, DecodesLittleEndianFieldsAtTheirOffsets) {
  // The offsets follow from the expected fields. Byte 0 is the music mode, and bytes 1 to 4 are
  // the projector length (00 10 00 00 = 4096). Bytes 5 to 8 are the song length (F4 01 = 500), and
  // byte 11 is the placement mode. Bytes 12 to 15 are x, where all FF reads as signed -1. Bytes 16
  // to 19 are y, byte 20 is the maximize flag, and the title starts at 32.
  auto bytes = HeaderBytes({{0, 1}, {1, 0x00}, {2, 0x10}, {5, 0xF4}, {6, 0x01}, {11, 2},
                            {12, 0xFF}, {13, 0xFF}, {14, 0xFF}, {15, 0xFF}, {16, 20}, {20, 1},
                            {32, 'H'}, {33, 'i'}});
  core::PackageHeader header;
  core::DecodePackageHeader(bytes.data(), bytes.size(), &header);
  EXPECT_EQ(header.musicMode, 1);
  EXPECT_EQ(header.projectorLength, 4096u);
  EXPECT_EQ(header.songLength, 500u);
  EXPECT_EQ(header.placementMode, 2);
  EXPECT_EQ(header.x, -1);
  EXPECT_EQ(header.y, 20);
  EXPECT_EQ(header.maximizeFlag, 1);
  EXPECT_STREQ(header.title, "Hi");
}

TEST(PackageHeader, BytesPastTheEndReadAsZero) {
  auto bytes = HeaderBytes({{0, 2}, {1, 0xE8}, {2, 0x03}, {3, 0x77}, {4, 0x77}});
  core::PackageHeader header;
  // With 3 bytes available, only E8 03 of the projector length is inside. If the 0x77 bytes at 3
  // and 4 were read, the length would be 0x777703E8 rather than 1000.
  core::DecodePackageHeader(bytes.data(), 3, &header);  // the file ends inside the projector length
  EXPECT_EQ(header.musicMode, 2);
  EXPECT_EQ(header.projectorLength, 1000u);
  EXPECT_EQ(header.title[0], '\0');
}

TEST(PackageHeader, TitleWithoutNulIsCutAt255Characters) {
  // Every byte, the title field included, is 'A' with no NUL, yet the decoded title is still a
  // terminated string of 255 characters.
  std::vector<uint8_t> bytes(core::kPackageHeaderSize, 'A');
  core::PackageHeader header;
  core::DecodePackageHeader(bytes.data(), bytes.size(), &header);
  EXPECT_EQ(std::string(header.title).size(), 255u);
}

TEST(PackageHeader, EncodeThenDecodeKeepsEveryFieldReservedOnesToo) {
  core::PackageHeader header = {};
  // Extreme values (mode 255, the top bit of the projector length, a negative x, INT32_MAX for y)
  // make any sign or width slip show up as a differing round trip.
  header.musicMode = 255;
  header.projectorLength = 0x80000000u;
  header.songLength = 7;
  header.reserved9 = 9;
  header.reserved10 = 10;
  header.placementMode = 3;
  header.x = -50;
  header.y = 2147483647;
  header.maximizeFlag = 2;
  for (int i = 0; i < 4; ++i) header.reserved21[i] = static_cast<uint8_t>(21 + i);
  for (int i = 0; i < 4; ++i) header.reserved25[i] = static_cast<uint8_t>(25 + i);
  header.reserved29 = 29;
  header.skipped30[0] = 30;
  header.skipped30[1] = 31;
  core::CopyText(header.title, sizeof header.title, "Title");
  uint8_t bytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, bytes);
  core::PackageHeader decoded;
  core::DecodePackageHeader(bytes, sizeof bytes, &decoded);
  uint8_t again[core::kPackageHeaderSize];
  core::EncodePackageHeader(decoded, again);
  // Re-encoding the decoded header must give the same bytes, which proves decoding drops no field.
  // The byte checks pin reserved21 at 21, skipped30[1] at 31 and the title at 32.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof bytes), std::vector<uint8_t>(again, again + sizeof again));
  EXPECT_EQ(bytes[21], 21);
  EXPECT_EQ(bytes[31], 31);
  EXPECT_EQ(bytes[32], 'T');
}

// ---- Segments and package rules ---------------------------------------------

TEST(Segments, FollowTheHeaderWithoutGaps) {
  // The header takes 288 bytes, so the projector starts at offset+288. The song starts 1000 bytes
  // later at offset+1288, and the player another 500 later at offset+1788. This holds for both
  // package offsets.
  core::PackageHeader header = fixture::HeaderOfLengths(1, 1000, 500);
  for (uint32_t offset : {core::kSixIconPackageOffset, core::kNineIconPackageOffset}) {
    core::Segment segments[3];
    ASSERT_EQ(core::PlanSegments(header, offset, segments), 3);
    EXPECT_EQ(segments[0].offset, offset + 288u);
    EXPECT_EQ(segments[1].offset, offset + 1288u);
    EXPECT_EQ(segments[2].offset, offset + 1788u);
    EXPECT_EQ(segments[2].offset + segments[2].length, offset + 1788u + core::kPlayerImageSize);
    EXPECT_STREQ(segments[0].fileName, "projector.exe");
    EXPECT_STREQ(segments[1].fileName, "Midi.mid");
    EXPECT_STREQ(segments[2].fileName, "Midi.exe");
  }
  header.musicMode = 0;
  core::Segment segments[3];
  // With no music, only the projector segment is planned.
  EXPECT_EQ(core::PlanSegments(header, core::kSixIconPackageOffset, segments), 1);
}

TEST(Segments, LoopFlagAndUsableLengths) {
  // Mode 1 gives '0', and mode 2 or any higher mode gives '1'.
  EXPECT_EQ(core::LoopFlagCharacter(1), '0');
  EXPECT_EQ(core::LoopFlagCharacter(2), '1');
  EXPECT_EQ(core::LoopFlagCharacter(255), '1');
  struct Case {
    uint8_t mode;
    uint32_t projector, song;
    bool usable;
  } cases[] = {{0, 1, 0, true}, {0, 0, 5, false}, {1, 1, 1, true}, {1, 1, 0, false}, {7, 0, 1, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(core::HasUsableLengths(fixture::HeaderOfLengths(c.mode, c.projector, c.song)), c.usable)
        << int(c.mode) << " " << c.projector << " " << c.song;
  }
}

TEST(PackageCheck, WholePackagesAreValidTrailingBytesToo) {
  // Mode 0 with a 10-byte projector ends at P+288+10 = P+298. Mode 1 adds 5 song bytes and the
  // player for P+303+M. In mode 2, 99 trailing bytes are still valid. With mode 0, a song length
  // of 7 is ignored.
  const uint32_t P = core::kSixIconPackageOffset;
  const uint32_t M = core::kPlayerImageSize;
  struct Case {
    uint8_t mode;
    uint32_t projector, song;
    uint64_t fileSize;
  } cases[] = {{0, 10, 0, P + 298}, {1, 10, 5, P + 303 + M}, {2, 10, 5, P + 303 + M + 99}, {0, 10, 7, P + 298}};
  for (const Case& c : cases) {
    uint8_t bytes[core::kPackageHeaderSize];
    core::EncodePackageHeader(fixture::HeaderOfLengths(c.mode, c.projector, c.song), bytes);
    EXPECT_EQ(core::CheckPackage(c.fileSize, P, bytes, sizeof bytes), core::kBreachNone) << c.fileSize;
  }
}

// The launcher reads lengths as signed 32-bit: 2 GiB or more is a breach
// however long the file, and only for a segment the music mode calls for.
TEST(PackageCheck, ASegmentOf2GiBOrMoreIsABreachHoweverLongTheFile) {
  const uint32_t P = core::kSixIconPackageOffset;
  // A file of 2^40 bytes rules out any breach from the file being short, so only the signed-length
  // rule can fire.
  const uint64_t kLongerThanAnything = uint64_t{1} << 40;
  // 0x7FFFFFFF is the largest length allowed. A song length of 0xFFFFFFFF in mode 0 is no breach
  // because mode 0 does not call for a song.
  struct Case {
    uint8_t mode;
    uint32_t projector, song;
    uint32_t breaches;
  } cases[] = {
      {0, 0x7FFFFFFF, 0, core::kBreachNone},
      {0, 0x80000000u, 0, core::kBreachProjectorTooLong},
      {0, 10, 0xFFFFFFFFu, core::kBreachNone},
      {1, 10, 0x7FFFFFFF, core::kBreachNone},
      {1, 10, 0x80000000u, core::kBreachSongTooLong},
      {2, 0xFFFFFFFFu, 0xFFFFFFFFu, core::kBreachProjectorTooLong | core::kBreachSongTooLong},
  };
  for (const Case& c : cases) {
    uint8_t bytes[core::kPackageHeaderSize];
    core::EncodePackageHeader(fixture::HeaderOfLengths(c.mode, c.projector, c.song), bytes);
    EXPECT_EQ(core::CheckPackage(kLongerThanAnything, P, bytes, sizeof bytes), c.breaches)
        << int(c.mode) << " " << c.projector << " " << c.song;
  }
}

// The package rules name every breach of every malformed package, and call
// every package that the launcher does not unpack broken.
TEST(PackageCheck, NamesEachBreachOfTheMalformedPackages) {
  const uint32_t P = core::kSixIconPackageOffset;
  fixture::Ingredients ingredients = {fixture::StandInLauncher(core::Variant::kSix), fixture::Bytes(3000, 4),
                                      fixture::StandInPlayer()};
  for (const fixture::MalformedPackage& row : fixture::MalformedPackages()) {
    std::string file = row.file(ingredients);
    // A row's file may end before the package offset. The header pointer is then clamped to the
    // file's end, and available becomes 0. Otherwise available is at most one header's worth.
    const uint8_t* header = reinterpret_cast<const uint8_t*>(file.data()) + std::min<size_t>(P, file.size());
    size_t available = file.size() > P ? std::min<size_t>(file.size() - P, core::kPackageHeaderSize) : 0;
    uint32_t breaches = core::CheckPackage(file.size(), P, header, available);
    EXPECT_EQ(breaches, row.breaches) << row.name;
    // A title without a NUL alone does not stop the unpacking, so every row the launcher did not
    // unpack must name some other breach too.
    if (row.unpacked != launcher::kUnpacked) {
      EXPECT_NE(breaches & ~core::kBreachTitleWithoutNul, 0u) << row.name;
    }
  }
}

// ---- Paths ---------------------------------------------------------------------

TEST(Paths, BuiltByPlainConcatenation) {
  char path[core::kPathBufferSize];
  // Paths are the Windows directory, "\DERizi", the instance number and the file name, joined by
  // backslashes with nothing normalised.
  ASSERT_TRUE(core::BuildWorkRoot("C:\\WINDOWS", path, sizeof path));
  EXPECT_STREQ(path, "C:\\WINDOWS\\DERizi");
  ASSERT_TRUE(core::BuildInstanceFolder("C:\\WINDOWS", 1, path, sizeof path));
  EXPECT_STREQ(path, "C:\\WINDOWS\\DERizi\\1");
  ASSERT_TRUE(core::BuildInstanceFile("C:\\WINDOWS", 11, "projector.exe", path, sizeof path));
  EXPECT_STREQ(path, "C:\\WINDOWS\\DERizi\\11\\projector.exe");
  ASSERT_TRUE(core::JoinInFolder("C:\\WINDOWS\\DERizi\\3", "Temp.dat", path, sizeof path));
  EXPECT_STREQ(path, "C:\\WINDOWS\\DERizi\\3\\Temp.dat");
}

TEST(Paths, APathThatDoesNotFitIsRefusedNeverCut) {
  char path[24];
  // "C:\WINDOWS\DERizi\1\projector.exe" is 33 characters, more than the 23 a 24-byte buffer holds,
  // so the buffer is left empty. The 20-character path on the next line fits.
  EXPECT_FALSE(core::BuildInstanceFile("C:\\WINDOWS", 1, "projector.exe", path, sizeof path));
  EXPECT_STREQ(path, "");
  EXPECT_TRUE(core::BuildInstanceFile("C:\\W", 1, "ml.dat", path, sizeof path));
  // 23 characters and the NUL fill the buffer exactly; one more is refused.
  EXPECT_TRUE(core::JoinInFolder("C:\\WINDOWS\\DERizi", "12345", path, sizeof path));
  // "C:\WINDOWS\DERizi" is 17 characters, and "\123456" makes 24, one more than fits.
  EXPECT_FALSE(core::JoinInFolder("C:\\WINDOWS\\DERizi", "123456", path, sizeof path));
  EXPECT_STREQ(path, "");
}

TEST(Paths, WindowsDirectoryMustLeaveRoomForEveryPathOfARun) {
  // The instance folder holds up to 10 digits; "\fscommand" must fit the
  // shell's 255 characters, "\projector.exe" the 259 of the path buffers.
  const size_t kFixed = std::string("\\DERizi\\2147483647").size();
  // "\DERizi\2147483647" is 18 characters. A directory passes while its length plus 18 plus 10 for
  // "\fscommand" stays within kMaxShellPathLength. `fits` sits exactly at that limit, and one more
  // character fails.
  std::string fits(core::kMaxShellPathLength - kFixed - std::string("\\fscommand").size(), 'w');
  std::string tooLong = fits + "w";
  EXPECT_TRUE(core::WindowsDirectoryFits(fits.c_str()));
  EXPECT_FALSE(core::WindowsDirectoryFits(tooLong.c_str()));
  // An empty Windows directory is refused as well.
  EXPECT_FALSE(core::WindowsDirectoryFits(""));
  EXPECT_TRUE(core::WindowsDirectoryFits("C:\\windows"));
}

TEST(Paths, InstanceNames) {
  struct Case {
    const char* name;
    int32_t number;
  } cases[] = {{"1", 1},   {"27", 27}, {"2147483647", 2147483647}, {"0", 0},  {"01", 0},
               {"-1", 0},  {"1a", 0},  {"2147483648", 0},          {"", 0},   {"Temp.dat", 0}};
  // Only plain decimal numbers from 1 to INT32_MAX name an instance. Zero, leading zeros, signs,
  // trailing letters, overflow and empty names all give 0.
  for (const Case& c : cases) EXPECT_EQ(core::ParseInstanceName(c.name), c.number) << c.name;
}

TEST(Paths, FolderPrefixEndsAtTheLastSeparator) {
  struct Case {
    const char* path;
    size_t prefix;
  } cases[] = {{"C:\\W\\DERizi\\1\\Midi.exe", 14}, {"C:\\x\\player.exe", 5}, {"a/b.exe", 2}, {"Midi.exe", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(core::FolderPrefixLength(c.path, core::TextLength(c.path)), c.prefix) << c.path;
}

// The launcher's own path comes from the wide call and may be longer than
// 259 characters; only such a path gets the prefix that lets the copy take it.
TEST(Paths, LongPathFormPrefixesOnlyFullPathsPastTheClassicLimit) {
  const std::wstring deep = L"\\" + std::wstring(300, L'x') + L"\\show.exe";
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {"short drive path", L"C:\\演示\\show.exe", L"C:\\演示\\show.exe"},
      {"259 characters", L"C:\\" + std::wstring(256, L'y'), L"C:\\" + std::wstring(256, L'y')},
      {"260 characters", L"C:\\" + std::wstring(257, L'y'), L"\\\\?\\C:\\" + std::wstring(257, L'y')},
      {"long drive path", L"d:" + deep, L"\\\\?\\d:" + deep},
      {"long share path", L"\\\\server\\share" + deep, L"\\\\?\\UNC\\server\\share" + deep},
      {"already prefixed", L"\\\\?\\C:" + deep, L"\\\\?\\C:" + deep},
      {"device namespace", L"\\\\.\\C:" + deep, L"\\\\.\\C:" + deep},
      {"relative", L"shows" + deep, L"shows" + deep},
  };
  for (const Case& c : cases) {
    // The buffer is prefilled with '#', so a missing terminator would show in the comparison. A
    // path of 259 characters is left alone, and at 260 it gains "\\?\". A share path becomes
    // "\\?\UNC\" plus the path without its leading backslashes. Prefixed, device and relative
    // paths are never changed.
    std::vector<wchar_t> out(core::kLongPathBufferSize + core::kLongPathPrefixGrowth, L'#');
    ASSERT_TRUE(core::LongPathForm(c.path.c_str(), out.data(), out.size())) << c.name;
    EXPECT_EQ(std::wstring(out.data()), c.expected) << c.name;
  }
}

TEST(Paths, LongPathFormRefusesAResultThatDoesNotFit) {
  // The result is "\\?\" plus 300 characters, 304 in all, so with its NUL it needs a capacity of
  // 305. At 304 it is refused. At capacity 0 nothing is checked, since no slot may be written.
  const std::wstring path = L"C:\\" + std::wstring(297, L'z');  // 300 characters
  struct Case {
    size_t capacity;
    bool fits;
  } cases[] = {{305, true}, {304, false}, {0, false}};
  for (const Case& c : cases) {
    std::vector<wchar_t> out(c.capacity + 1, L'#');
    EXPECT_EQ(core::LongPathForm(path.c_str(), out.data(), c.capacity), c.fits) << c.capacity;
    if (!c.fits && c.capacity > 0) {
      EXPECT_EQ(out[0], L'\0') << "a cut path is never left behind";
    }
  }
}

TEST(Paths, FolderPrefixOfAWidePath) {
  const std::wstring path = L"\\\\?\\C:\\演示\\🎞\\show.exe";
  // "\show.exe" is 9 units and the prefix keeps the backslash, hence size minus 8. The emoji
  // counts as two UTF-16 units before it.
  EXPECT_EQ(core::FolderPrefixLength(path.c_str(), path.size()), path.size() - 8);
}

// ---- Placement -------------------------------------------------------------------

TEST(Placement, CentringFloorsHalfTheDifference) {
  struct Case {
    int32_t outer, inner, origin;
  } cases[] = {{1024, 640, 192}, {768, 480, 144}, {1024, 1027, -2}, {768, 769, -1},
               {1024, 501, 261}, {201, 100, 50},  {100, 201, -51},  {5, 5, 0}};
  // The origin is the floor of half of outer minus inner. For 1024 and 1027, -3/2 gives -2, not
  // the -1 that truncation would give. For 100 and 201, -101/2 gives -51.
  for (const Case& c : cases) EXPECT_EQ(core::CentredOrigin(c.outer, c.inner), c.origin) << c.outer << " " << c.inner;
}

TEST(Placement, ShowCommandsByPlacementAndMaximiseFlag) {
  // Placement 2 yields two show commands, and every other placement one. A maximize flag of 0
  // gives normal and 1 gives maximised. Under placement 2, a flag of 2 or 255 gives normal then
  // maximised. Under placement 1, flag 2 maximises.
  const int N = core::kShowNormal, M = core::kShowMaximized;
  struct Case {
    uint8_t placement, maximize;
    std::vector<int> shows;
  } cases[] = {{0, 0, {N}},    {0, 1, {M}},    {1, 2, {M}},    {255, 0, {N}},
               {2, 0, {N, N}}, {2, 1, {M, M}}, {2, 2, {N, M}}, {2, 255, {N, M}}};
  for (const Case& c : cases) {
    int out[2];
    int count = core::ShowCommands(c.placement, c.maximize, out);
    EXPECT_EQ(std::vector<int>(out, out + count), c.shows) << int(c.placement) << " " << int(c.maximize);
  }
}

// ---- Messages ----------------------------------------------------------------------

TEST(Messages, FailureMessagesByKind) {
  struct Case {
    core::FailureKind kind;
    uint32_t code;
    const char* expected;
  } cases[] = {
      {core::EFOpenError, 0, "Cannot open file C:\\W\\x"},
      {core::EFCreateError, 0, "Cannot create file C:\\W\\x"},
      {core::EReadError, 0, "Stream read error"},
      {core::EWriteError, 0, "Stream write error"},
      {core::EStreamError, 0, "Out of memory while expanding memory stream"},
      {core::EOutOfMemory, 0, "Out of memory"},
      {core::EInOutError, 2, "File not found"},
      {core::EInOutError, 3, "Invalid filename"},
      {core::EInOutError, 4, "Too many open files"},
      {core::EInOutError, 5, "File access denied"},
      {core::EInOutError, 100, "Read beyond end of file"},
      {core::EInOutError, 101, "Disk full"},
      {core::EInOutError, 106, "Invalid numeric input"},
      {core::EInOutError, 112, "I/O error 112"},
  };
  // The open and create kinds embed the path. EInOutError maps the codes it knows to fixed texts
  // and falls back to "I/O error" and the number, as for 112.
  for (const Case& c : cases) {
    char text[300];
    ASSERT_TRUE(core::FormatFailureMessage(c.kind, "C:\\W\\x", c.code, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(Messages, ReportAddsAClosingPeriodOnlyWhenMissing) {
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      {"Stream read error", "Exception EReadError in module present.exe at 0040ABCD.\nStream read error."},
      {"Ends with.", "Exception EReadError in module present.exe at 0040ABCD.\nEnds with."},
      {"", "Exception EReadError in module present.exe at 0040ABCD.\n"},
  };
  // The report is "Exception", the kind, "in module", the module and the address as eight hex
  // digits, then a newline and the message. A period is added only if the message lacks one, so an
  // empty message stays empty.
  for (const Case& c : cases) {
    char text[300];
    ASSERT_TRUE(core::FormatFailureReport(core::EReadError, "present.exe", 0x0040ABCD, c.message, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(Messages, RuntimeErrorPutsTheLastDigitFourAfterError) {
  struct Case {
    uint32_t number;
    const char* expected;
  } cases[] = {{2, "Runtime error   2 at 00001A2B"},
               {103, "Runtime error 103 at 00001A2B"},
               {1234, "Runtime error1234 at 00001A2B"},
               {123456, "Runtime error123456 at 00001A2B"}};
  // The number is right-aligned in three columns after "Runtime error", so a number of four or
  // more digits runs straight into the word. The address is eight uppercase hex digits.
  for (const Case& c : cases) {
    char text[64];
    ASSERT_TRUE(core::FormatRuntimeError(c.number, 0x1A2B, text, sizeof text));
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(Text, OverflowEmptiesTheTextInsteadOfCuttingIt) {
  char buffer[8];
  // Eight bytes hold seven characters and the NUL. An eighth character overflows, which empties
  // the text and clears ok. Later appends leave it empty until MakeText starts it afresh.
  core::TextBuffer text = core::MakeText(buffer, sizeof buffer);
  core::Append(&text, "1234567");
  EXPECT_TRUE(text.ok);
  core::Append(&text, "8");
  EXPECT_FALSE(text.ok);
  EXPECT_STREQ(buffer, "");
  core::Append(&text, "x");
  EXPECT_STREQ(buffer, "");
  text = core::MakeText(buffer, sizeof buffer);
  core::AppendDecimal(&text, -42);
  EXPECT_STREQ(buffer, "-42");
}

// The one reading of a whole number: packtool's --at and --codepage, the
// packager's X and Y, the stand-in's behaviour file and instance names.
TEST(Text, WholeNumbersTakeASignAndFit32Bits) {
  struct Case {
    const char* text;
    bool parsed;
    int32_t value;
  } cases[] = {{"0", true, 0},           {"-20", true, -20},        {"+7", true, 7},
               {"007", true, 7},         {"2147483647", true, INT32_MAX},
               {"-2147483648", true, INT32_MIN},                   {"2147483648", false, 0},
               {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
               {"", false, 0},           {"-", false, 0},           {"+", false, 0},
               {"1o0", false, 0},        {" 1", false, 0},          {"1,2", false, 0}};
  for (const Case& c : cases) {
    // The value is preset to 12345 to prove that a failed parse leaves the output as it was. A
    // sign and leading zeros are taken, while spaces, separators and anything outside the 32-bit
    // range are refused.
    int32_t value = 12345;
    const char* end = c.text + strlen(c.text);
    EXPECT_EQ(core::ParseWholeNumber(c.text, end, &value), c.parsed) << c.text;
    EXPECT_EQ(value, c.parsed ? c.value : 12345) << c.text;
  }
}

// ---- UTF-16 ------------------------------------------------------------------

TEST(Utf16, FromUtf8ReplacesEachMalformedByteAndCountsAPairAsOneCharacter) {
  const struct {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool valid;
    size_t characters;
  } kCases[] = {
      {"empty", "", u"", true, 0},
      {"two-byte and three-byte", "A\xC3\xA9\xE2\x82\xAC", u"A\u00E9\u20AC", true, 3},
      {"past the basic plane: a pair", "\xF0\x9F\x98\x80!", u"\xD83D\xDE00!", true, 2},
      {"a stray byte", "a\xFF" "b", u"a\uFFFDb", false, 3},
      {"a cut sequence, one mark per byte", "\xE2\x82", u"\uFFFD\uFFFD", false, 2},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false, 3},
  };
  // Each malformed byte becomes its own U+FFFD: a cut sequence of two bytes gives two marks, and
  // the encoded surrogate ED A0 80 gives three. Any such byte makes the reading invalid.
  // Characters are counted per code point, so a surrogate pair counts once.
  for (const auto& c : kCases) {
    core::Utf8Reading reading;
    EXPECT_EQ(core::Utf8ToUtf16(c.utf8, &reading), c.utf16) << c.name;
    EXPECT_EQ(reading.valid, c.valid) << c.name;
    EXPECT_EQ(reading.characters, c.characters) << c.name;
  }
}

TEST(Utf16, ToUtf8JoinsPairsAndReplacesUnpairedSurrogates) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } kCases[] = {
      {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {std::u16string{0xD83D}, "\xEF\xBF\xBD"},
      {std::u16string{0xDE00, 0xD83D, u'x'}, "\xEF\xBF\xBD\xEF\xBF\xBDx"},
  };
  // An unpaired surrogate, either half, becomes EF BF BD each time. A low half before a high one
  // is two replacements, not a pair.
  for (const auto& c : kCases) EXPECT_EQ(core::Utf16ToUtf8(c.utf16), c.utf8);
}

TEST(Utf16, AFullBufferIsNeverOverrunAndTheWholeLengthIsStillCounted) {
  char16_t units[3] = {u'-', u'-', u'-'};
  // The return is the whole length needed (a, b and a two-unit pair make 4), though only the 2
  // units that fit are written and the third slot keeps '-'.
  EXPECT_EQ(core::Utf8ToUtf16("ab\xF0\x9F\x98\x80", 6, units, 2), 4u);
  EXPECT_EQ(std::u16string(units, 3), u"ab-");
  char bytes[4] = {'-', '-', '-', '-'};
  const char16_t pair[] = {0xD83D, 0xDE00};
  // The pair needs four UTF-8 bytes. With room for three, the first three bytes of the sequence
  // are written, the fourth slot is untouched, and 4 is still returned.
  EXPECT_EQ(core::Utf16ToUtf8(pair, 2, bytes, 3), 4u);
  EXPECT_EQ(std::string(bytes, 4), "\xF0\x9F\x98-");
}

}  // namespace

// --- SHA-256: the published vectors, and the lengths where the padding
// needs a block of its own; each fed in uneven pieces to cross block ends.
static std::string Sha256Hex(const std::string& message, size_t piece) {
  core::Sha256 sha;
  // Feeds the message in pieces of `piece` bytes, the last one shorter, then writes the digest as
  // lowercase hex.
  for (size_t at = 0; at < message.size(); at += piece) {
    sha.Add(reinterpret_cast<const uint8_t*>(message.data()) + at, std::min(piece, message.size() - at));
  }
  uint8_t digest[core::kSha256Size];
  sha.Finish(digest);
  std::string hex;
  char pair[3];
  for (uint8_t byte : digest) {
    snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(Sha256, MatchesKnownDigests) {
  const struct {
    std::string message;
    const char* digest;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : kCases) {
    // Pieces of 1 and 7 bytes cross block ends at uneven points, 64 matches the block size, and
    // 1000001 feeds every message in one call. Byte-by-byte feeding of the million-byte message is
    // skipped. Among the lengths, 55 bytes plus the 0x80 byte and the 8-byte length exactly fill
    // one block, while 56 needs a second.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000001}}) {
      if (piece == 1 && c.message.size() > 1000) continue;
      EXPECT_EQ(Sha256Hex(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}
