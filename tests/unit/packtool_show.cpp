// packtool show on packages that break the rules: each breach is named, the
// reserved fields are shown as stored, and an unknown launcher image makes it
// read the file at both package offsets.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include "malformed_packages.h"
#include "package_builder.h"
#include "packtool_test_support.h"
#include "report_format.h"

namespace {

using core::Variant;
using namespace packtool_test;
using Ids = std::vector<std::vector<std::string>>;

// A packaged file with the segments the header promises.
Bytes MakePackage(Variant variant, const core::PackageHeader& header) {
  // Segment contents are filler bytes (1 for the projector, 2 for the song) whose counts match the
  // header. Song and player are added only when HasMusic says so, so a header without music gives
  // a file with no song segment and no player image.
  fixture::Package package;
  package.variant = variant;
  package.header = header;
  package.projector = fixture::Bytes(header.projectorLength, 1);
  if (core::HasMusic(header)) {
    package.song = fixture::Bytes(header.songLength, 2);
    package.player = fixture::StandInPlayer();
  }
  return ToBytes(fixture::BuildPackage(fixture::StandInLauncher(variant), package));
}

using fixture::HeaderOfLengths;

// Each test gets its own ScratchFolder; six.bin holds the six-variant launcher image that most
// calls pass with --launcher, so that launcher is taken as known.
class PacktoolShow : public testing::Test {
 protected:
  void SetUp() override { WriteFile(scratch_ / "six.bin", six_); }

  // Any option equal to "six.bin" is turned into that file's scratch path. Passing an empty list
  // runs show with no launcher file at all, which ReadsAnUnknownLauncherAtBothOffsets relies on.
  Outcome Show(const Bytes& file, std::vector<std::string> options = {"--launcher", "six.bin"}) {
    WriteFile(scratch_ / "package.exe", file);
    std::vector<std::string> args = {"show", scratch_ / "package.exe", "--json"};
    for (const std::string& option : options) args.push_back(option == "six.bin" ? scratch_ / "six.bin" : option);
    return Packtool(args);
  }

  ScratchFolder scratch_;
  Bytes six_ = StandInLauncher(Variant::kSix);
  // Header fields are poked at offsets relative to this package start.
  const size_t p_ = core::PackageOffset(Variant::kSix);
};

// Each malformed package's breaches, by their ids, in the order of the rules.
TEST_F(PacktoolShow, NamesEachBreachOfTheMalformedPackages) {
  // Every malformed row builds its file from these parts: the six launcher, a 3000-byte projector
  // of 4s and the player image.
  fixture::Ingredients ingredients = {fixture::StandInLauncher(Variant::kSix), fixture::Bytes(3000, 4),
                                      fixture::StandInPlayer()};
  for (const fixture::MalformedPackage& row : fixture::MalformedPackages()) {
    std::vector<std::string> ids;
    // Expected ids come from the row's breach bits in the order BreachBits gives them. A row with
    // no bits is a valid package and must exit with kExitOk.
    for (uint32_t bit : packaging::BreachBits(row.breaches)) ids.push_back(packaging::BreachId(bit));
    Outcome show = Show(ToBytes(row.file(ingredients)));
    EXPECT_EQ(show.code, ids.empty() ? packtool::kExitOk : packtool::kExitInvalidPackage) << row.name;
    // BreachIds gives one list per reading, so Ids{ids} also requires exactly one reading.
    EXPECT_EQ(BreachIds(show.out), Ids{ids}) << row.name << "\n" << show.out;
  }
}

TEST_F(PacktoolShow, ProjectorLengthOfAllOnesRunsPastTheEnd) {
  Bytes file = MakePackage(Variant::kSix, HeaderOfLengths(0, 10, 0));
  // The four bytes at header offset 1 are the projector length, as projector_length below shows.
  // All ones gives 4294967295, which runs past the file end and is also 2 GiB or more, so both
  // breaches are named, cut first.
  memset(file.data() + p_ + 1, 0xFF, 4);
  Outcome show = Show(file);
  EXPECT_EQ(BreachIds(show.out), (Ids{{"projector_cut", "projector_too_long"}})) << show.out;
  EXPECT_EQ(ParseJson(show.out)["readings"][0]["header"]["projector_length"], 4294967295u);
}

// The launcher reads a length of 2 GiB or more as longer than any file: a
// file that long (sparse here) still holds no package it can unpack, and
// extract and rebase refuse it with the reason.
TEST_F(PacktoolShow, ASegmentOf2GiBOrMoreIsABreachHoweverLongTheFileIs) {
  struct Case {
    core::PackageHeader header;
    const char* id;
    const char* text;
  } cases[] = {
      {HeaderOfLengths(0, 0x80000000u, 0), "projector_too_long", "the projector length is 2 GiB or more"},
      {HeaderOfLengths(1, 10, 0xFFFFFFFFu), "song_too_long", "the song length is 2 GiB or more"},
  };
  for (const Case& c : cases) {
    // keepLengths and headerOnly make the builder write the header's lengths as given and no
    // segment bytes. truncate then extends the file to the length the header promises.
    fixture::Package package;
    package.header = c.header;
    package.keepLengths = true;
    package.headerOnly = true;
    WriteFile(scratch_ / "package.exe", ToBytes(fixture::BuildPackage(fixture::StandInLauncher(Variant::kSix), package)));
    // Kept in 64 bits: 0xFFFFFFFF plus the player image size would wrap in 32. For the projector
    // case, end is p_ + header size + 0x80000000.
    uint64_t end = p_ + core::kPackageHeaderSize + uint64_t{c.header.projectorLength};
    if (core::HasMusic(c.header)) end += uint64_t{c.header.songLength} + core::kPlayerImageSize;
    // Extending with truncate writes no data, so the multi-GiB file takes no real disk space, yet
    // every segment byte lies inside it.
    ASSERT_EQ(truncate((scratch_ / "package.exe").c_str(), static_cast<off_t>(end)), 0);
    // Snapshot so the check at the end can prove that neither refused command left an output
    // behind.
    std::vector<std::string> before = ListFolder(scratch_.path());

    Outcome show = Packtool({"show", scratch_ / "package.exe", "--json", "--launcher", scratch_ / "six.bin"});
    EXPECT_EQ(show.code, packtool::kExitInvalidPackage) << show.out;
    EXPECT_EQ(BreachIds(show.out), Ids{{c.id}}) << show.out;
    Outcome text = Packtool({"show", scratch_ / "package.exe", "--launcher", scratch_ / "six.bin"});
    // The text report lists each breach on its own line, indented and led by "- ".
    EXPECT_NE(text.out.find(std::string("    - ") + c.text), std::string::npos) << text.out;
    for (std::vector<std::string> command :
         {std::vector<std::string>{"extract", scratch_ / "package.exe", "-d", scratch_ / "out", "--launcher",
                                   scratch_ / "six.bin"},
          std::vector<std::string>{"rebase", scratch_ / "package.exe", "-o", scratch_ / "out.exe", "--launcher",
                                   scratch_ / "six.bin"}}) {
      Outcome refused = Packtool(command);
      // Both commands take the same breach as a hard error and give its text on stderr.
      EXPECT_EQ(refused.code, packtool::kExitError) << command[0];
      EXPECT_NE(refused.err.find(c.text), std::string::npos) << refused.err;
    }
    EXPECT_EQ(ListFolder(scratch_.path()), before);
  }
}

TEST_F(PacktoolShow, ReportsReservedFieldsAndTrailingBytesAsStored) {
  core::PackageHeader header = HeaderOfLengths(1, 10, 5);
  header.reserved9 = 9;
  header.reserved10 = 10;
  header.reserved29 = 29;
  // Distinct values in every reserved byte show that each field is reported from its own place, as
  // stored, and not zeroed or swapped.
  const uint8_t r21[4] = {21, 22, 23, 24}, r25[4] = {25, 26, 27, 28}, r30[2] = {30, 31};
  memcpy(header.reserved21, r21, 4);
  memcpy(header.reserved25, r25, 4);
  memcpy(header.skipped30, r30, 2);
  header.placementMode = 7;
  header.maximizeFlag = 200;
  Bytes file = MakePackage(Variant::kSix, header);
  // Three bytes past the player image are not part of the package and are counted as
  // trailing_bytes.
  file.resize(file.size() + 3, 'z');
  Outcome show = Show(file);
  EXPECT_EQ(show.code, 0) << show.out;
  nlohmann::json reading = ParseJson(show.out)["readings"][0];
  nlohmann::json expected = {{"reserved_9", 9},     {"reserved_10", 10},           {"reserved_21", {21, 22, 23, 24}},
                             {"reserved_25", {25, 26, 27, 28}}, {"reserved_29", 29}, {"reserved_30", {30, 31}},
                             {"placement_mode", 7}, {"maximize_flag", 200}};
  for (const auto& field : expected.items()) EXPECT_EQ(reading["header"][field.key()], field.value()) << field.key();
  EXPECT_EQ(reading["loop_flag"], "0");
  EXPECT_EQ(reading["trailing_bytes"], 3);
}

TEST_F(PacktoolShow, ReadsAnUnknownLauncherAtBothOffsets) {
  Bytes file = MakePackage(Variant::kNine, HeaderOfLengths(0, 10, 0));
  // With no --launcher the launcher is unknown, so show reads the file once at each variant's
  // package offset. That gives two readings and the invalid-package exit.
  Outcome show = Show(file, {});
  EXPECT_EQ(show.code, packtool::kExitInvalidPackage);
  EXPECT_EQ(ParseJson(show.out)["launcher"], nlohmann::json({{"known", false}, {"ours", false}, {"build", nullptr}}));
  // At the six-icon offset the bytes are launcher code; at the nine-icon
  // offset the package is whole, but the launcher is still not known.
  Ids ids = BreachIds(show.out);
  // The first list is the six-offset reading: unknown_launcher first, then the breaches that
  // launcher code read as a header brings.
  ASSERT_EQ(ids.size(), 2u) << show.out;
  EXPECT_EQ(ids[0].front(), "unknown_launcher");
  EXPECT_EQ(ids[1], std::vector<std::string>{"unknown_launcher"});

  // A given variant limits show to that offset: one reading, breached only by the unknown
  // launcher.
  Outcome forced = Show(file, {"--variant", "nine"});
  EXPECT_EQ(BreachIds(forced.out), Ids{{"unknown_launcher"}});
}

TEST_F(PacktoolShow, TextReportListsEveryFieldAndBreach) {
  // six.bin is shown as a package: it ends where the package would start, so none of the 288
  // header bytes are present. The projector offset 62752 is that start (62464) plus 288.
  Outcome show = Packtool({"show", scratch_ / "six.bin", "--launcher", scratch_ / "six.bin"});
  EXPECT_EQ(show.code, packtool::kExitInvalidPackage);
  for (const char* line : {"launcher: six-icon variant", "0 of 288 header bytes present", "music mode",
                           "projector length", "song length", "reserved 9", "reserved 10", "placement mode",
                           "maximise flag", "reserved 21..24", "reserved 25..28", "reserved 29",
                           "reserved 30..31", "window title", "projector.exe     offset 62752, length 0",
                           "- the 288-byte package header is not complete", "- the projector length is 0",
                           "valid: no"}) {
    EXPECT_NE(show.out.find(line), std::string::npos) << line << "\n" << show.out;
  }
}

// The launcher is not known and no --launcher is given, but --variant nine is enough for extract
// to unpack the package.
TEST_F(PacktoolShow, ExtractFollowsAGivenVariantPastAnUnknownLauncher) {
  Bytes file = MakePackage(Variant::kNine, HeaderOfLengths(2, 10, 20));
  WriteFile(scratch_ / "package.exe", file);
  Outcome extract = Packtool({"extract", scratch_ / "package.exe", "-d", scratch_ / "x", "--variant", "nine"});
  ASSERT_EQ(extract.code, 0) << extract.err;
  // The song file holds the 20 filler bytes of 2s that MakePackage wrote.
  EXPECT_EQ(ReadFile(scratch_ / "x/Midi.mid"), ToBytes(fixture::Bytes(20, 2)));
  EXPECT_EQ(ReadFile(scratch_ / "x/ml.dat"), Bytes{'1'});
}

TEST(PrintableText, EscapesWhatWouldSteerOrDisguiseTheTerminalAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {std::string("a\0b\tc\x1B[2J\x7F", 10), "a\\x00b\\x09c\\x1b[2J\\x7f"},
      {"\xC2\x80\xC2\x9B" "2J\xC2\x9F\xC2\xA0", "\\u0080\\u009b2J\\u009f\xC2\xA0"},
      {"txt\xE2\x80\xAE" "exe", "txt\\u202eexe"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
       "\\u061c\\u200e\\u200f\\u202a\\u2066\\u2069"},
      {"name\x9B\xFF.exe", "name\\x9b\\xff.exe"},
      {"cut \xE2\x80", "cut \\xe2\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(packtool::PrintableText(c.text), c.shown);
}

}  // namespace
