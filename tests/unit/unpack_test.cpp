// The unpacking on a scripted file system: every outcome, every failure of
// the file services in turn, what stays behind, that the image copy is
// always closed and deleted once it was opened, and the most the run holds
// on its disk at any moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "malformed_packages.h"
#include "messages.h"
#include "package_builder.h"
#include "package_extension.h"
#include "unpack.h"
#include "waits.h"

namespace {

const char kFolder[] = "C:\\W\\DERizi\\1";
// Every Unpack call passes this offset, so each image under test must be built on a six-icon
// launcher.
const uint32_t kOffset = core::PackageOffset(core::Variant::kSix);

// Names() strips exactly this prefix plus one backslash, so every path a test inspects must come
// from here.
std::string Path(const std::string& name) { return std::string(kFolder) + "\\" + name; }

// Music mode 1, a projector of 1000 bytes and a song of 500, on a stand-in
// launcher of the six-icon variant.
fixture::Package Musical(uint8_t musicMode = 1) {
  fixture::Package package;
  package.header.musicMode = musicMode;
  package.projector = fixture::Bytes(1000, 1);
  package.song = fixture::Bytes(500, 2);
  package.player = fixture::StandInPlayer();
  return package;
}

std::string Image(const fixture::Package& package) {
  return fixture::BuildPackage(fixture::StandInLauncher(package.variant), package);
}

// An in-memory file system whose calls can be made to fail one by one. Its
// disk counts the bytes of the work root: the image copy, from the start
// until it is both deleted and closed, and every file written.
class ScriptedFiles final : public launcher::UnpackFiles {
 public:
  // The copy is on disk from the start, so the peak starts at its size. The own file defaults to
  // the same bytes, as if it matched the copy.
  explicit ScriptedFiles(std::string image)
      : ownFile(image), peakOnDisk(image.size()), image_(std::move(image)) {}

  // The launcher's own file, as the copy repeats it unless a case says not.
  std::string ownFile;
  bool ownFileLocked = false;  // cannot be opened
  // No limit by default: the writes are clamped only once a test lowers this value.
  uint64_t diskSize = UINT64_MAX;
  // OnDisk counts this only after the copy is both deleted and closed, standing for the room
  // another program takes.
  uint64_t othersFill = 0;  // bytes another program writes once the copy's room is free
  uint64_t peakOnDisk = 0;

  bool failOpen = false;
  std::string failCreate;      // segment file name whose creation fails
  std::string shortWrite;      // segment file name that takes fewer bytes
  // readSoFar_ is shared by the image and the own file, so this budget covers both sources
  // together.
  size_t shortReadAfter = SIZE_MAX;  // image reads give up after this many bytes in all
  uint32_t flagCreateError = 0, flagWriteError = 0, flagCloseError = 0;
  bool flagTakesNothing = false;

  std::map<std::string, std::string> files;
  // Names that stand in the folder before the unpacking (the "fscommand"
  // copy): folders, and files or links, by path.
  std::set<std::string> folders, taken;
  std::string failFolder;  // bundle folder name whose creation fails
  std::string folderForTest = kFolder;
  bool imageOpen = false, imageDeleted = false, imageClosed = false;
  bool ownOpen = false, ownClosed = false;
  bool readFromOwnFile = false;

  // Worked example: with a 2000-byte copy still present and a 1000-byte projector written, the
  // result is 3000. Once the copy is deleted and closed, it is othersFill + 1000.
  uint64_t OnDisk() const {
    uint64_t bytes = CopyOnDisk() ? image_.size() : othersFill;
    for (const auto& file : files) bytes += file.second.size();
    return bytes;
  }

  bool OpenImage(const char* path, uint64_t* size) override {
    // Any test that unpacks into another folder must set folderForTest to match, or this
    // expectation fails.
    EXPECT_EQ(path, folderForTest + "\\Temp.dat");
    if (failOpen) return false;
    imageOpen = true;
    *size = image_.size();
    return true;
  }
  void DeleteImage(const char* path) override {
    EXPECT_EQ(path, folderForTest + "\\Temp.dat");
    imageDeleted = true;
  }
  uint32_t ReadImage(uint64_t offset, void* out, uint32_t count) override {
    EXPECT_TRUE(imageOpen && !imageClosed);
    return ReadFrom(image_, offset, out, count);
  }
  // A close without an open records nothing, so ExpectImageGone still fails if the copy was never
  // opened.
  void CloseImage() override { imageClosed = imageOpen; }

  bool OpenOwnFile(uint64_t* size) override {
    // The own file may only be opened after the copy is deleted. A test of the disk's peak relies
    // on this order to free the copy's room before segments are written.
    EXPECT_TRUE(imageDeleted) << "the copy must be opened and deleted first";
    if (ownFileLocked) return false;
    ownOpen = true;
    *size = ownFile.size();
    return true;
  }
  uint32_t ReadOwnFile(uint64_t offset, void* out, uint32_t count) override {
    EXPECT_TRUE(ownOpen && !ownClosed);
    readFromOwnFile = true;
    return ReadFrom(ownFile, offset, out, count);
  }
  void CloseOwnFile() override { ownClosed = ownOpen; }

  bool CreateSegmentFile(const char* path) override {
    // current_ is empty between a create and its close, which catches two segment or bundle files
    // being open at once.
    EXPECT_TRUE(current_.empty()) << "two segment files open at once";
    // An empty failCreate becomes the folder plus a bare backslash, which no created file matches.
    if (path == Path(failCreate)) return false;
    current_ = path;
    files[current_].clear();
    return true;
  }
  uint32_t WriteSegmentFile(const void* bytes, uint32_t count) override {
    // Worked example: with diskSize 5000, 4800 bytes on disk and a count of 256, 200 bytes are
    // taken. The inner min keeps the room at zero rather than letting it wrap when the disk is
    // over-full.
    uint32_t took = current_ == Path(shortWrite) ? count / 2 : count;
    took = static_cast<uint32_t>(std::min<uint64_t>(took, diskSize - std::min(diskSize, OnDisk())));
    files[current_].append(static_cast<const char*>(bytes), took);
    peakOnDisk = std::max(peakOnDisk, OnDisk());
    return took;
  }
  void CloseSegmentFile() override { current_.clear(); }

  Place MakeBundleFolder(const char* path) override {
    // Bundle folders must be made while the copy or the own file is still open, so the bundle is
    // read as it is unpacked.
    EXPECT_TRUE((imageOpen && !imageClosed) || (ownOpen && !ownClosed)) << "the bundle comes from an open source";
    if (path == Path(failFolder)) return kPlaceFailed;
    // A folder already in `folders` is not refused, so making the same folder twice reports it as
    // made both times.
    if (taken.count(path) != 0 || files.count(path) != 0) return kPlaceTaken;
    folders.insert(path);
    return kPlaceMade;
  }
  Place CreateBundleFile(const char* path) override {
    EXPECT_TRUE(current_.empty()) << "two files open at once";
    // Any existing name is refused, folders included. Created files then go through
    // CreateSegmentFile, so failCreate and shortWrite apply to bundle files too.
    if (taken.count(path) != 0 || files.count(path) != 0 || folders.count(path) != 0) return kPlaceTaken;
    if (!CreateSegmentFile(path)) return kPlaceFailed;
    return kPlaceMade;
  }

  // With a create error, nothing is recorded, so no ml.dat appears among the files left.
  uint32_t CreateFlagFile(const char* path) override {
    if (flagCreateError) return flagCreateError;
    flagPath_ = path;
    files[flagPath_].clear();
    return 0;
  }
  // tookIt is false when the write takes nothing or fails, and the returned error code is 0 only
  // on success.
  uint32_t WriteFlagFile(char flag, bool* tookIt) override {
    *tookIt = !flagTakesNothing && flagWriteError == 0;
    if (*tookIt) pendingFlag_ = std::string(1, flag);
    return flagWriteError;
  }
  // On a close failure, ml.dat stays as the empty file made at its creation, without the pending
  // character.
  uint32_t CloseFlagFile() override {
    if (flagCloseError) return flagCloseError;
    files[flagPath_] = pendingFlag_;  // a text file takes its character at the close
    peakOnDisk = std::max(peakOnDisk, OnDisk());
    return 0;
  }

 private:
  // The copy counts as on disk until it is both deleted and closed, in either order.
  bool CopyOnDisk() const { return !(imageDeleted && imageClosed); }
  uint32_t ReadFrom(const std::string& file, uint64_t offset, void* out, uint32_t count) {
    if (offset >= file.size()) return 0;
    size_t n = std::min<size_t>(count, file.size() - offset);
    // The remaining budget never underflows, and once it is spent every read returns 0.
    n = std::min(n, shortReadAfter - std::min(shortReadAfter, readSoFar_));
    file.copy(static_cast<char*>(out), n, offset);
    readSoFar_ += n;
    return static_cast<uint32_t>(n);
  }

  std::string image_;
  std::string current_, flagPath_, pendingFlag_;
  size_t readSoFar_ = 0;
};

// One run's results: the outcome, the failure details when raised, the header read, and the run
// limit the unpacking set.
struct Outcome {
  launcher::UnpackOutcome outcome;
  launcher::UnpackFailure failure;
  core::PackageHeader header;
  uint32_t runLimit;
};

// The run limit starts at 12345, so a test can tell the unpacking set it. A buffer of 7 bytes
// forces many small reads and writes, while 65536 holds the whole image at once.
Outcome Unpack(ScriptedFiles& files, uint32_t bufferSize = 4096, const char* folder = kFolder) {
  Outcome result = {};
  result.runLimit = 12345;  // whatever the caller held: the unpacking sets it
  std::vector<char> buffer(bufferSize);
  std::vector<uint8_t> directory(core::kMaxBundleDirectorySize);
  launcher::UnpackBuffers buffers = {buffer.data(), bufferSize, directory.data(),
                                     static_cast<uint32_t>(directory.size())};
  result.outcome = launcher::UnpackImage(files, folder, kOffset, &result.header, &result.runLimit, &result.failure,
                                         buffers);
  return result;
}

std::vector<std::string> Names(const ScriptedFiles& files) {
  std::vector<std::string> names;
  // The map keeps its keys sorted, so the names come out as "Midi.exe", "Midi.mid", "ml.dat",
  // "projector.exe": uppercase 'M' (77) sorts before 'm' (109) and 'p'.
  for (const auto& file : files.files) names.push_back(file.first.substr(std::string(kFolder).size() + 1));
  return names;
}

void ExpectImageGone(const ScriptedFiles& files) {
  EXPECT_TRUE(files.imageDeleted);
  EXPECT_TRUE(files.imageClosed);
  // If the own file was opened it must be closed; if it was never opened, both flags are false and
  // the check still holds.
  EXPECT_EQ(files.ownOpen, files.ownClosed) << "the own file stays open";
}

TEST(Unpack, WritesEachSegmentAndTheLoopFlagByMusicMode) {
  struct Case {
    uint8_t mode;
    const char* flag;
  } cases[] = {{1, "0"}, {2, "1"}, {255, "1"}};
  for (const Case& c : cases) {
    fixture::Package package = Musical(c.mode);
    package.trailing = "trailing bytes are ignored";
    // Each mode runs with a buffer smaller than the header, a middling one, and one larger than
    // the whole image.
    for (uint32_t bufferSize : {7u, 4096u, 65536u}) {
      ScriptedFiles files(Image(package));
      Outcome result = Unpack(files, bufferSize);
      ASSERT_EQ(result.outcome, launcher::kUnpacked);
      EXPECT_EQ(Names(files), (std::vector<std::string>{"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}));
      EXPECT_EQ(files.files[Path("projector.exe")], package.projector);
      EXPECT_EQ(files.files[Path("Midi.mid")], package.song);
      EXPECT_EQ(files.files[Path("Midi.exe")], package.player);
      EXPECT_EQ(files.files[Path("ml.dat")], c.flag);
      EXPECT_EQ(result.header.musicMode, c.mode);
      ExpectImageGone(files);
    }
  }
}

TEST(Unpack, MusicModeZeroReadsNothingAfterTheProjector) {
  fixture::Package package = Musical(0);
  package.trailing = fixture::Bytes(300, 3);
  ScriptedFiles files(Image(package));
  ASSERT_EQ(Unpack(files).outcome, launcher::kUnpacked);
  EXPECT_EQ(Names(files), std::vector<std::string>{"projector.exe"});
  ExpectImageGone(files);
}

// Every malformed package: refused before any file, or a read error before
// the file of the segment that runs past the end, or unpacked whole.
TEST(Unpack, MalformedPackages) {
  fixture::Ingredients ingredients = {fixture::StandInLauncher(core::Variant::kSix), fixture::Bytes(3000, 4),
                                      fixture::StandInPlayer()};
  for (const fixture::MalformedPackage& row : fixture::MalformedPackages()) {
    SCOPED_TRACE(row.name);
    ScriptedFiles files(row.file(ingredients));
    Outcome result = Unpack(files);
    ASSERT_EQ(result.outcome, row.unpacked);
    // Only rows expected to raise are checked for a read error; the others must unpack or be
    // refused without one.
    if (row.unpacked == launcher::kRaised) {
      EXPECT_EQ(result.failure.kind, core::EReadError);
    }
    EXPECT_EQ(Names(files), row.written);
    ExpectImageGone(files);
  }
}

TEST(Unpack, EachFileServiceFailureRaisesItsKindAndKeepsWhatCameBefore) {
  struct Case {
    const char* name;
    void (*script)(ScriptedFiles&);
    core::FailureKind kind;
    std::string path;
    uint32_t errorCode;
    std::vector<std::string> left;
  };
  // For the short-read case, twice the header plus 1200 covers both header reads and the 1000-byte
  // projector. The budget then runs out 200 bytes into the 500-byte song, so Midi.mid exists but
  // Midi.exe does not.
  std::vector<Case> cases = {
      {"image copy held open elsewhere", [](ScriptedFiles& f) { f.failOpen = true; }, core::EFOpenError,
       Path("Temp.dat"), 0, {}},
      {"projector cannot be created", [](ScriptedFiles& f) { f.failCreate = "projector.exe"; },
       core::EFCreateError, Path("projector.exe"), 0, {}},
      {"song cannot be created", [](ScriptedFiles& f) { f.failCreate = "Midi.mid"; }, core::EFCreateError,
       Path("Midi.mid"), 0, {"projector.exe"}},
      {"player cannot be created", [](ScriptedFiles& f) { f.failCreate = "Midi.exe"; }, core::EFCreateError,
       Path("Midi.exe"), 0, {"Midi.mid", "projector.exe"}},
      {"disk full in the song", [](ScriptedFiles& f) { f.shortWrite = "Midi.mid"; }, core::EWriteError, "", 0,
       {"Midi.mid", "projector.exe"}},
      // The header is read from the copy and from the own file.
      {"image reads short", [](ScriptedFiles& f) { f.shortReadAfter = 2 * core::kPackageHeaderSize + 1200; },
       core::EReadError, "", 0, {"Midi.mid", "projector.exe"}},
      {"loop flag cannot be created", [](ScriptedFiles& f) { f.flagCreateError = 5; }, core::EInOutError, "", 5,
       {"Midi.exe", "Midi.mid", "projector.exe"}},
      {"loop flag write fails", [](ScriptedFiles& f) { f.flagWriteError = 112; }, core::EInOutError, "", 112,
       {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}},
      {"loop flag write takes nothing", [](ScriptedFiles& f) { f.flagTakesNothing = true; }, core::EInOutError,
       "", 101, {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}},
      {"loop flag close fails", [](ScriptedFiles& f) { f.flagCloseError = 39; }, core::EInOutError, "", 39,
       {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFiles files(Image(Musical()));
    c.script(files);
    Outcome result = Unpack(files);
    ASSERT_EQ(result.outcome, launcher::kRaised);
    EXPECT_EQ(result.failure.kind, c.kind);
    if (c.kind == core::EFOpenError || c.kind == core::EFCreateError) {
      EXPECT_EQ(result.failure.path, c.path);
    }
    if (c.kind == core::EInOutError) {
      EXPECT_EQ(result.failure.errorCode, c.errorCode);
    }
    EXPECT_EQ(Names(files), c.left);
    // When the copy's open fails, it was never opened, so there is nothing to close or delete.
    if (!files.failOpen) ExpectImageGone(files);
    // Every raised failure must carry a nonzero address, whatever its kind.
    EXPECT_NE(result.failure.address, 0u);
  }
}

// A disk with room for the packaged file once is enough: the copy's room
// comes free before the first segment is written, so the most on the disk at
// any moment is the copy itself.
TEST(Unpack, NeedsNoMoreDiskThanThePackagedFileOnce) {
  fixture::Package trailing = Musical(2);
  trailing.trailing = fixture::Bytes(700, 5);
  // A bundle's files are part of the package: written once, from the own file.
  fixture::Package bundled = Musical(1);
  bundled.trailing = fixture::BuildExtension(0, {{"movie.flv", fixture::Bytes(3000, 6)}, {"data/a.xml", "<a/>"}});
  for (const fixture::Package& package : {Musical(0), Musical(1), trailing, bundled}) {
    SCOPED_TRACE(int(package.header.musicMode));
    std::string image = Image(package);
    ScriptedFiles files(image);
    // The disk holds exactly one packaged file, and a 64-byte buffer makes many writes, each of
    // which is measured against the peak.
    files.diskSize = image.size();
    ASSERT_EQ(Unpack(files, 64).outcome, launcher::kUnpacked);
    EXPECT_LE(files.peakOnDisk, image.size());
    // With the copy gone before the first segment, every segment has to be read from the own file.
    EXPECT_TRUE(files.readFromOwnFile);
    EXPECT_EQ(files.files[Path("projector.exe")], package.projector);
    if (package.header.musicMode != 0) {
      EXPECT_EQ(files.files[Path("Midi.mid")], package.song);
      EXPECT_EQ(files.files[Path("Midi.exe")], package.player);
    }
    // Comparing the trailing bytes picks out the bundled package among the four.
    if (package.trailing == bundled.trailing) {
      EXPECT_EQ(files.files[Path("movie.flv")], fixture::Bytes(3000, 6));
      EXPECT_EQ(files.files[Path("data\\a.xml")], "<a/>");
    }
    ExpectImageGone(files);
  }
}

// An own file that cannot be read, or is not what was copied, leaves the
// copy as the source: the files are the copy's, at the cost of its room.
TEST(Unpack, ReadsTheCopyWhenTheOwnFileIsNotTheSame) {
  fixture::Package retitled = Musical();
  retitled.projector = fixture::Bytes(1000, 9);
  fixture::SetTitle(&retitled, "another title");
  struct Case {
    const char* name;
    void (*script)(ScriptedFiles&, const std::string& image);
  } cases[] = {
      {"own file locked", [](ScriptedFiles& f, const std::string&) { f.ownFileLocked = true; }},
      {"own file longer", [](ScriptedFiles& f, const std::string& image) { f.ownFile = image + "x"; }},
      {"own file shorter", [](ScriptedFiles& f, const std::string& image) { f.ownFile = image.substr(1); }},
  };
  fixture::Package package = Musical();
  std::string image = Image(package);
  auto expectCopysFiles = [&](ScriptedFiles& files) {
    ASSERT_EQ(Unpack(files).outcome, launcher::kUnpacked);
    EXPECT_EQ(files.files[Path("projector.exe")], package.projector);
    EXPECT_EQ(files.files[Path("Midi.mid")], package.song);
    // Here the copy stays the source, so the peak is the copy plus the 1000-byte projector, the
    // 500-byte song and the player.
    EXPECT_EQ(files.peakOnDisk, image.size() + 1000 + 500 + package.player.size());
    ExpectImageGone(files);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFiles files(image);
    c.script(files, image);
    expectCopysFiles(files);
  }
  SCOPED_TRACE("own file of the same length with another header and projector");
  std::string otherImage = Image(retitled);
  // Equal lengths mean only the contents differ, so the own file must be rejected on what it
  // holds, not on its size.
  ASSERT_EQ(otherImage.size(), image.size());
  ScriptedFiles files(image);
  files.ownFile = otherImage;
  expectCopysFiles(files);
}

// The disk fills while the projector is written, here because another
// program takes the room the copy left: the write failure, and the part of
// the projector that was written stays.
TEST(Unpack, DiskThatFillsInTheProjectorRaisesTheWriteFailure) {
  std::string image = Image(Musical());
  ScriptedFiles files(image);
  files.diskSize = image.size();
  // Once the copy's room is free, the other program leaves 400 bytes, so the 1000-byte projector
  // gets 256 + 144 bytes with this buffer.
  files.othersFill = image.size() - 400;
  Outcome result = Unpack(files, 256);
  ASSERT_EQ(result.outcome, launcher::kRaised);
  // The report as the launcher composes it from the failure.
  char message[300], report[400];
  ASSERT_TRUE(core::FormatFailureMessage(result.failure.kind, result.failure.path, result.failure.errorCode, message,
                                         sizeof message));
  ASSERT_TRUE(core::FormatFailureReport(result.failure.kind, "present.exe", 0x53F3, message, report, sizeof report));
  // The address is printed as 8 hexadecimal digits, and the message is the one
  // FormatFailureMessage gave for the write failure.
  EXPECT_STREQ(report, "Exception EWriteError in module present.exe at 000053F3.\nStream write error.");
  EXPECT_EQ(Names(files), std::vector<std::string>{"projector.exe"});
  EXPECT_EQ(files.files[Path("projector.exe")].size(), 400u);
  ExpectImageGone(files);
}

TEST(Unpack, FailuresAtDifferentChecksGiveDifferentPlaces) {
  // An image cut 400 bytes past the package offset fails on reading, and the other image fails on
  // creating the projector. Each check must report its own address.
  ScriptedFiles cutShort(Image(Musical()).substr(0, kOffset + 400));
  ScriptedFiles noCreate(Image(Musical()));
  noCreate.failCreate = "projector.exe";
  EXPECT_NE(Unpack(cutShort).failure.address, Unpack(noCreate).failure.address);
}

// --- The extension record: its files beside the projector, its limit.

fixture::BundleFiles ShowFiles() {
  // The files cover a nested folder, an empty file, and a name inside "fscommand".
  return {{"movie.flv", fixture::Bytes(5000, 7)}, {"data/levels/one.xml", "<level/>"}, {"empty.txt", ""},
          {"fscommand/run.bat", "@echo bundled"}};
}

std::vector<std::string> WithSegments(std::vector<std::string> names) {
  // The four segment names are added and the list sorted to match the order Names() returns.
  for (const char* segment : {"Midi.exe", "Midi.mid", "ml.dat", "projector.exe"}) names.push_back(segment);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnpackBundle, WritesEveryFileBesideTheProjectorAndTakesTheLimit) {
  for (uint32_t limit : {core::kRunLimitDefault, 30u, core::kRunLimitNone}) {
    for (uint32_t bufferSize : {7u, 65536u}) {
      fixture::Package package = Musical();
      package.trailing = fixture::BuildExtension(limit, ShowFiles()) + "certificate table after it";
      ScriptedFiles files(Image(package));
      Outcome result = Unpack(files, bufferSize);
      ASSERT_EQ(result.outcome, launcher::kUnpacked);
      EXPECT_EQ(result.runLimit, limit);
      // Forward slashes in bundle names become backslashes on disk.
      EXPECT_EQ(Names(files), WithSegments({"data\\levels\\one.xml", "empty.txt", "fscommand\\run.bat", "movie.flv"}));
      for (const auto& bundled : ShowFiles()) {
        std::string name = bundled.first;
        std::replace(name.begin(), name.end(), '/', '\\');
        EXPECT_EQ(files.files[Path(name)], bundled.second) << name;
      }
      // Each folder level is made once, and files at the top level need no folder.
      EXPECT_EQ(files.folders, (std::set<std::string>{Path("data"), Path("data\\levels"), Path("fscommand")}));
      ExpectImageGone(files);
    }
  }
}

TEST(UnpackBundle, ARecordThatIsNotSoundIsIgnoredAndThePackageRunsAsWithout) {
  std::string sound = fixture::BuildExtension(30, ShowFiles());
  std::string badChecksum = sound;
  // One bit of the last byte is flipped.
  badChecksum[badChecksum.size() - 1] ^= 1;
  std::string unknownVersion = sound;
  // Byte 8 is changed, then RestampExtension is applied to the record.
  unknownVersion[8] = 2;
  fixture::RestampExtension(&unknownVersion);
  struct Case {
    const char* name;
    std::string trailing;
  } cases[] = {
      {"cut in its files", sound.substr(0, sound.size() - 1)},
      {"cut in its fields", sound.substr(0, 13)},
      {"a wrong checksum", badChecksum},
      {"an unknown version", unknownVersion},
      {"a signature only", std::string("\x10\x05\0\0\0\x02\x02\0", 8) + std::string(100, 'c')},
      {"a name with ..", fixture::BuildExtension(30, {{"ok.txt", "1"}, {"../escape.txt", "2"}})},
      {"an absolute name", fixture::BuildExtension(30, {{"/escape.txt", "2"}})},
      {"a device name", fixture::BuildExtension(30, {{"data/aux.txt", "2"}})},
      {"the projector's name", fixture::BuildExtension(30, {{"Projector.exe", "not the projector"}})},
      {"duplicate names", fixture::BuildExtension(30, {{"a.txt", "1"}, {"A.txt", "2"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Package package = Musical();
    package.trailing = c.trailing;
    ScriptedFiles files(Image(package));
    Outcome result = Unpack(files);
    ASSERT_EQ(result.outcome, launcher::kUnpacked);
    // A refused record leaves the default run limit, writes none of its files and makes no
    // folders.
    EXPECT_EQ(result.runLimit, core::kRunLimitDefault);
    EXPECT_EQ(Names(files), WithSegments({}));
    EXPECT_EQ(files.files[Path("projector.exe")], package.projector);
    EXPECT_TRUE(files.folders.empty());
  }
}

TEST(UnpackBundle, RecordAfterTheProjectorInMusicModeZero) {
  fixture::Package package = Musical(0);
  package.trailing = fixture::BuildExtension(core::kRunLimitNone, {{"a.txt", "A"}});
  ScriptedFiles files(Image(package));
  Outcome result = Unpack(files);
  ASSERT_EQ(result.outcome, launcher::kUnpacked);
  EXPECT_EQ(result.runLimit, core::kRunLimitNone);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"a.txt", "projector.exe"}));
}

// The "fscommand" copy comes first; the bundle never replaces, opens or goes
// through what stands there.
TEST(UnpackBundle, WhatTheFsCommandCopyHoldsStays) {
  fixture::Package package = Musical();
  package.trailing = fixture::BuildExtension(
      0, {{"fscommand/run.bat", "bundled"}, {"fscommand/linked/x.txt", "through a link"}, {"fscommand/new.txt", "new"}});
  ScriptedFiles files(Image(package));
  // A file and a folder or link already stand in "fscommand". Neither is replaced or entered, so
  // only new.txt is written.
  files.taken = {Path("fscommand\\run.bat"), Path("fscommand\\linked")};
  ASSERT_EQ(Unpack(files).outcome, launcher::kUnpacked);
  EXPECT_EQ(Names(files), WithSegments({"fscommand\\new.txt"}));
  EXPECT_EQ(files.files[Path("fscommand\\new.txt")], "new");
}

TEST(UnpackBundle, AFileThatCannotBeWrittenEndsTheRunAsASegmentDoes) {
  struct Case {
    const char* name;
    void (*script)(ScriptedFiles&);
    core::FailureKind kind;
    std::string path;
    std::vector<std::string> left;
  } cases[] = {
      {"cannot be created", [](ScriptedFiles& f) { f.failCreate = "data\\two.txt"; }, core::EFCreateError,
       Path("data\\two.txt"), {"data\\one.txt"}},
      {"its folder cannot be made", [](ScriptedFiles& f) { f.failFolder = "data"; }, core::EFCreateError,
       Path("data"), {}},
      {"disk full", [](ScriptedFiles& f) { f.shortWrite = "data\\two.txt"; }, core::EWriteError, "",
       {"data\\one.txt", "data\\two.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Package package = Musical();
    package.trailing = fixture::BuildExtension(0, {{"data/one.txt", "1"}, {"data/two.txt", "22"}});
    ScriptedFiles files(Image(package));
    c.script(files);
    Outcome result = Unpack(files);
    ASSERT_EQ(result.outcome, launcher::kRaised);
    EXPECT_EQ(result.failure.kind, c.kind);
    if (c.kind == core::EFCreateError) {
      EXPECT_EQ(result.failure.path, c.path);
    }
    // The three segments are written before the bundle, so they stay after a failure in it.
    std::vector<std::string> left = {"Midi.exe", "Midi.mid", "projector.exe"};
    left.insert(left.end(), c.left.begin(), c.left.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(files), left) << "no loop flag after a failure";
    ExpectImageGone(files);
  }
}

TEST(UnpackBundle, ANameTooLongForThisFolderWritesNothingOfTheBundle) {
  // A 100-character folder name plus a 150-character file name makes a path too long to create.
  // The reported path is the bundle name alone.
  std::string folder = "C:\\" + std::string(100, 'w') + "\\DERizi\\1";
  fixture::Package package = Musical(0);
  package.trailing = fixture::BuildExtension(0, {{"short.txt", "1"}, {std::string(150, 'n'), "2"}});
  ScriptedFiles files(Image(package));
  files.folderForTest = folder;
  Outcome result = Unpack(files, 4096, folder.c_str());
  ASSERT_EQ(result.outcome, launcher::kRaised);
  EXPECT_EQ(result.failure.kind, core::EFCreateError);
  EXPECT_EQ(result.failure.path, std::string(150, 'n'));
  // The whole bundle is refused before any of it is written, so short.txt is absent too.
  EXPECT_EQ(files.files.size(), 1u) << "the projector only";
}

TEST(SupervisionWait, TheRecordsLimitInMilliseconds) {
  EXPECT_EQ(launcher::SupervisionWaitMs(core::kRunLimitDefault), launcher::kSupervisionWaitMs);
  EXPECT_EQ(launcher::SupervisionWaitMs(core::kRunLimitNone), launcher::kWaitWithoutLimit);
  // Seconds are turned into milliseconds: 30 gives 30000. The longest limit gives 4294967000, the
  // largest multiple of 1000 that fits in 32 bits.
  EXPECT_EQ(launcher::SupervisionWaitMs(30), 30000u);
  EXPECT_EQ(launcher::SupervisionWaitMs(core::kLongestRunLimitSeconds), 4294967000u);
}

}  // namespace
