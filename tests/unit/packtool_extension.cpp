// packtool's side of the extension record: --max-run and --include written
// as the launcher reads them, refused in one line where the launcher would
// refuse them; show lists a record or says why its bytes are ignored;
// extract writes the bundle beside the other files; rebase carries it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "package_extension.h"
#include "packtool_test_support.h"

namespace {

using core::Variant;
using namespace packtool_test;

// Build passes no --launcher. Each Packtool run here is handed images_, and file offsets are
// worked out for the six-icon variant.
class Extension : public testing::Test {
 protected:
  // A folder with one file at its top and one in a subfolder, so a bundle made from it holds a
  // nested path. The mkdir results go unchecked.
  void SetUp() override {
    WriteFile(scratch_ / "projector.exe", projector_);
    mkdir((scratch_ / "show").c_str(), 0777);
    mkdir((scratch_ / "show/data").c_str(), 0777);
    WriteFile(scratch_ / "show/movie.flv", Pattern(3000, 4));
    WriteFile(scratch_ / "show/data/one.xml", ToBytes("<level/>"));
  }

  // The extra options go after -o; the output lands in the scratch folder under out.
  Outcome Build(std::vector<std::string> extra, const std::string& out = "out.exe") {
    std::vector<std::string> args = {"build", "--projector", scratch_ / "projector.exe", "-o", scratch_ / out};
    args.insert(args.end(), extra.begin(), extra.end());
    return Packtool(args, images_);
  }

  // The record where the launcher looks for it: right after the projector.
  core::ExtensionVerdict ReadRecord(const Bytes& file, core::ExtensionRecord* record) {
    // Zero-filled to the largest directory size and passed to ReadExtension with that length; the
    // 256-byte scratch is passed the same way.
    directory_.assign(core::kMaxBundleDirectorySize, 0);
    uint8_t scratch[256];
    // Right after the projector: with the 1000-byte projector_, this is PackageOffset(kSix) +
    // kPackageHeaderSize + 1000. The file's size is the upper bound handed to ReadExtension.
    uint64_t at = core::PackageOffset(Variant::kSix) + core::kPackageHeaderSize + projector_.size();
    // ReadBytesOf receives the file through a non-const pointer, so const_cast drops the const of
    // the caller's Bytes.
    return core::ReadExtension(ReadBytesOf, const_cast<Bytes*>(&file), at, file.size(), directory_.data(),
                               static_cast<uint32_t>(directory_.size()), scratch, sizeof scratch, record);
  }

  ScratchFolder scratch_;
  // Offsets in these tests are derived from its size, so it must be the exact projector written in
  // SetUp.
  Bytes projector_ = ProgramBytes(1000, 1);
  packaging::BuiltInImages images_ = StandInImages();
  // Holds the directory buffer ReadRecord hands to ReadExtension.
  std::vector<uint8_t> directory_;
};

TEST_F(Extension, WithoutTheOptionsTheFileIsAsBefore) {
  ASSERT_EQ(Build({}).code, 0);
  Bytes file = ReadFile(scratch_ / "out.exe");
  // The length ends at the projector, so nothing follows it when neither option is given.
  EXPECT_EQ(file.size(), core::PackageOffset(Variant::kSix) + core::kPackageHeaderSize + projector_.size());
}

TEST_F(Extension, MaxRunIsWrittenInWholeSeconds) {
  struct Case {
    const char* given;
    uint32_t limit;
  } cases[] = {{"90s", 90}, {"10m", 600}, {"2h", 7200}, {"45", 45}, {"none", core::kRunLimitNone}, {"1s", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    Outcome built = Build({"--max-run", c.given});
    ASSERT_EQ(built.code, 0) << built.err;
    core::ExtensionRecord record;
    ASSERT_EQ(ReadRecord(ReadFile(scratch_ / "out.exe"), &record), core::kExtensionValid);
    EXPECT_EQ(record.runLimit, c.limit);
    // A record with only --max-run carries no bundled files.
    EXPECT_EQ(record.fileCount, 0u);
  }
}

TEST_F(Extension, MaxRunRefusesWhatIsNoDuration) {
  // Zero, empty, an unknown unit, a sign, a fraction, a unit without a number, out-of-range counts
  // and "None", which shows the word is matched case-sensitively.
  for (const char* given : {"0s", "", "10x", "-5m", "1.5h", "h", "99999999h", "4294968s", "None"}) {
    SCOPED_TRACE(given);
    Outcome built = Build({"--max-run", given});
    EXPECT_EQ(built.code, 1);
    EXPECT_NE(built.err.find("--max-run"), std::string::npos) << built.err;
    EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << "one line";
    // A refused option leaves no output file behind.
    EXPECT_FALSE(FileExists(scratch_ / "out.exe"));
  }
}

TEST_F(Extension, IncludeWritesTheFolderAsTheBundle) {
  Outcome built = Build({"--include", scratch_ / "show", "--max-run", "10m"});
  ASSERT_EQ(built.code, 0) << built.err;
  Bytes file = ReadFile(scratch_ / "out.exe");
  core::ExtensionRecord record;
  ASSERT_EQ(ReadRecord(file, &record), core::kExtensionValid);
  EXPECT_EQ(record.runLimit, 600u);
  core::BundleCursor cursor = core::FirstBundleFile(record);
  core::BundleFile bundled;
  std::vector<std::string> names;
  // Walks the bundle with a cursor from FirstBundleFile until NextBundleFile returns false.
  while (core::NextBundleFile(record, &cursor, &bundled)) {
    // The name is built from its pointer and length, not read as a terminated string.
    std::string name(bundled.name, bundled.nameLength);
    names.push_back(name);
    // Offset and length index the whole output file, and each slice must equal the source file
    // under show/.
    EXPECT_TRUE(Bytes(file.begin() + static_cast<ptrdiff_t>(bundled.offset),
                      file.begin() + static_cast<ptrdiff_t>(bundled.offset + bundled.length)) ==
                ReadFile(scratch_ / ("show/" + name)))
        << name;
  }
  // Subfolder files are named with '/' paths, and data/one.xml comes before movie.flv.
  EXPECT_EQ(names, (std::vector<std::string>{"data/one.xml", "movie.flv"}));
  // The record runs to the very end of the file.
  EXPECT_EQ(record.offset + record.length, file.size());
}

TEST_F(Extension, IncludeRefusesWhatTheLauncherWouldRefuseInOneLine) {
  struct Case {
    const char* name;
    void (*make)(const std::string& folder);
    const char* words;
  } cases[] = {
      {"a device name", [](const std::string& f) { WriteFile(f + "/aux.txt", ToBytes("a")); }, "device name"},
      {"the projector's name", [](const std::string& f) { WriteFile(f + "/Projector.EXE", ToBytes("p")); },
       "instance folder already uses"},
      {"a name differing in case only", [](const std::string& f) {
         WriteFile(f + "/a.txt", ToBytes("1"));
         WriteFile(f + "/A.TXT", ToBytes("2"));
       }, "same name"},
      {"a trailing dot", [](const std::string& f) { WriteFile(f + "/notes.", ToBytes("n")); }, "drops"},
      {"a colon", [](const std::string& f) { WriteFile(f + "/ab:c", ToBytes("n")); }, "character Windows refuses"},
      {"a link", [](const std::string& f) { symlink("/etc/passwd", (f + "/passwd").c_str()); }, "link"},
      {"no files", [](const std::string& f) { mkdir((f + "/empty").c_str(), 0777); }, "no files"},
      {"too many files", [](const std::string& f) {
         // The loop runs to kMaxBundleFiles inclusive, one file over the limit.
         for (uint32_t i = 0; i <= core::kMaxBundleFiles; ++i) WriteFile(f + "/f" + std::to_string(i), {});
       }, "at most"},
      {"more folders in all than are listed", [](const std::string& f) {
         // Two folders that each stay under the budget, over it together.
         for (const char* half : {"/a", "/b"}) {
           mkdir((f + half).c_str(), 0777);
           // Each half gets 4 * kMaxBundleFiles + 1 folders, 2 * (4 * kMaxBundleFiles + 1) in all.
           for (uint32_t i = 0; i <= 4 * core::kMaxBundleFiles; ++i) {
             mkdir((f + half + "/d" + std::to_string(i)).c_str(), 0777);
           }
         }
       }, "files and folders"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate folder per case, numbered refused0, refused1 and so on, so files made for one
    // case do not reach the next.
    std::string folder = scratch_ / ("refused" + std::to_string(n++));
    mkdir(folder.c_str(), 0777);
    c.make(folder);
    // For "no files", --include is pointed at the empty subfolder itself rather than its parent.
    if (std::string(c.name) == "no files") folder += "/empty";
    Outcome built = Build({"--include", folder});
    EXPECT_EQ(built.code, 1);
    EXPECT_NE(built.err.find(c.words), std::string::npos) << built.err;
    EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\n'), 1) << built.err;
    // Every case fails, so out.exe is never made by an earlier one either.
    EXPECT_FALSE(FileExists(scratch_ / "out.exe"));
  }
}

TEST_F(Extension, ShowListsTheRecordAndExtractWritesItsFiles) {
  ASSERT_EQ(Build({"--include", scratch_ / "show", "--max-run", "none"}).code, 0);
  Outcome json = Packtool({"show", scratch_ / "out.exe", "--json"}, images_);
  ASSERT_EQ(json.code, 0) << json.err;
  nlohmann::json reading = ParseJson(json.out)["readings"][0];
  EXPECT_EQ(reading["extension"]["state"], "valid");
  EXPECT_EQ(reading["extension"]["max_run"], "none");
  EXPECT_EQ(reading["extension"]["files"].size(), 2u);
  EXPECT_EQ(reading["extension"]["files"][0]["name"], "data/one.xml");
  // A record that is read as valid leaves no bytes counted as trailing.
  EXPECT_EQ(reading["trailing_bytes"], 0);
  Outcome text = Packtool({"show", scratch_ / "out.exe"}, images_);
  EXPECT_NE(text.out.find("until the projector ends"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("data/one.xml"), std::string::npos) << text.out;

  // No --launcher is given; extract is handed images_.
  Outcome extracted = Packtool({"extract", scratch_ / "out.exe", "-d", scratch_ / "x"}, images_);
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  // The listing shows the subfolder and its file as separate entries, beside the projector.
  EXPECT_EQ(ListFolder(scratch_ / "x"), (std::vector<std::string>{"data", "data/one.xml", "movie.flv", "projector.exe"}));
  EXPECT_TRUE(ReadFile(scratch_ / "x/movie.flv") == ReadFile(scratch_ / "show/movie.flv"));
}

// Links inside the folder extracted to are never written through: a linked
// subfolder of the bundle is refused before anything is written, a linked
// file is replaced by the file. The folder named with -d may be a link: the
// user chose where it points.
TEST_F(Extension, ExtractWritesThroughNoLinkInsideTheOutputFolder) {
  ASSERT_EQ(Build({"--include", scratch_ / "show"}).code, 0);
  mkdir((scratch_ / "elsewhere").c_str(), 0777);
  WriteFile(scratch_ / "elsewhere/one.xml", ToBytes("kept"));
  WriteFile(scratch_ / "elsewhere/movie.flv", ToBytes("kept"));

  mkdir((scratch_ / "x").c_str(), 0777);
  // x/data is a link, so extracting data/one.xml would write into elsewhere; the tool must refuse
  // before it writes anything.
  ASSERT_EQ(symlink((scratch_ / "elsewhere").c_str(), (scratch_ / "x/data").c_str()), 0);
  Outcome refused = Packtool({"extract", scratch_ / "out.exe", "-d", scratch_ / "x"}, images_);
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "packtool: cannot create the folder '" + scratch_ / "x/data" +
                             "': a link of that name exists, and nothing is written through a link inside the output "
                             "folder\n");
  // Nothing is written: no projector.exe in x, and elsewhere keeps its two files unchanged.
  EXPECT_FALSE(FileExists(scratch_ / "x/projector.exe"));
  EXPECT_EQ(ListFolder(scratch_ / "elsewhere"), (std::vector<std::string>{"movie.flv", "one.xml"}));
  EXPECT_EQ(ReadFile(scratch_ / "elsewhere/one.xml"), ToBytes("kept"));

  mkdir((scratch_ / "y").c_str(), 0777);
  ASSERT_EQ(symlink((scratch_ / "elsewhere/movie.flv").c_str(), (scratch_ / "y/movie.flv").c_str()), 0);
  // -d names chosen, a link to y; that link is followed, while the link at y/movie.flv is replaced
  // by a plain file.
  ASSERT_EQ(symlink((scratch_ / "y").c_str(), (scratch_ / "chosen").c_str()), 0);
  Outcome replaced = Packtool({"extract", scratch_ / "out.exe", "-d", scratch_ / "chosen"}, images_);
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  EXPECT_EQ(ListFolder(scratch_ / "y"), (std::vector<std::string>{"data", "data/one.xml", "movie.flv", "projector.exe"}));
  EXPECT_TRUE(ReadFile(scratch_ / "y/movie.flv") == ReadFile(scratch_ / "show/movie.flv"));
  // The link's old target is untouched: the new movie.flv was written in place of the link, not
  // through it.
  EXPECT_EQ(ReadFile(scratch_ / "elsewhere/movie.flv"), ToBytes("kept"));
}

TEST_F(Extension, ShowSaysWhyTrailingBytesAreAnIgnoredRecord) {
  ASSERT_EQ(Build({"--max-run", "5m"}).code, 0);
  Bytes file = ReadFile(scratch_ / "out.exe");
  // Flipping the lowest bit of the record's last byte leaves the package untouched and gives the
  // bad_checksum state asserted below.
  file.back() ^= 1;
  WriteFile(scratch_ / "damaged.exe", file);
  Outcome json = Packtool({"show", scratch_ / "damaged.exe", "--json"}, images_);
  EXPECT_EQ(json.code, 0) << "the package itself is valid";
  nlohmann::json reading = ParseJson(json.out)["readings"][0];
  EXPECT_EQ(reading["extension"]["state"], "bad_checksum");
  // The record is ignored, so its bytes are counted as trailing.
  EXPECT_GT(reading["trailing_bytes"], 0);
  Outcome text = Packtool({"show", scratch_ / "damaged.exe"}, images_);
  EXPECT_NE(text.out.find("ignored"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("checksum"), std::string::npos) << text.out;
}

TEST_F(Extension, RebaseCarriesTheRecord) {
  ASSERT_EQ(Build({"--include", scratch_ / "show", "--max-run", "90s"}).code, 0);
  // Rebased from the six-icon to the nine-icon variant.
  Outcome rebased = Packtool({"rebase", scratch_ / "out.exe", "-o", scratch_ / "rebased.exe", "--variant", "nine"},
                             images_);
  ASSERT_EQ(rebased.code, 0) << rebased.err;
  Bytes before = ReadFile(scratch_ / "out.exe");
  Bytes after = ReadFile(scratch_ / "rebased.exe");
  // Everything past the projector in the original, that is, the whole record.
  size_t recordLength = before.size() - (core::PackageOffset(Variant::kSix) + core::kPackageHeaderSize + projector_.size());
  ASSERT_GE(after.size(), recordLength);
  // The rebased file ends with the same record bytes, and show still reads them as valid.
  EXPECT_TRUE(Bytes(after.end() - static_cast<ptrdiff_t>(recordLength), after.end()) ==
              Bytes(before.end() - static_cast<ptrdiff_t>(recordLength), before.end()));
  Outcome json = Packtool({"show", scratch_ / "rebased.exe", "--json"}, images_);
  EXPECT_EQ(ParseJson(json.out)["readings"][0]["extension"]["state"], "valid");
}

}  // namespace
