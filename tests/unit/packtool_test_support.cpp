/*
 * Backs the shared test helpers with POSIX and stdio calls: a scratch folder made by mkdtemp and
 * removed depth-first, whole-file reads and writes that throw std::runtime_error when they fail, a
 * recursive sorted folder listing, and thin wrappers that turn the fixture's strings into Bytes.
 * StandInImages hands out pointer and size pairs into function-local statics, so the images stay
 * valid for the rest of the program. Packtool runs the tool in-process and gathers its exit code
 * and both output streams into one Outcome.
 */
#include "packtool_test_support.h"

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "smf_writer.h"

namespace packtool_test {

ScratchFolder::ScratchFolder() {
  const char* base = getenv("TMPDIR");
  // TMPDIR counts only when it is set and not empty. mkdtemp replaces the six X's in place, which
  // is why the buffer is passed as &pattern[0].
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/packtool-test-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // FTW_DEPTH visits a folder's contents before the folder, so each remove meets an already
  // emptied folder; FTW_PHYS does not follow links, so a link is removed and not what it points
  // at. A remove that fails returns nonzero, which ends the walk.
  nftw(
      path_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Pattern(size_t size, uint8_t seed) { return ToBytes(fixture::Bytes(size, seed)); }

Bytes ProgramBytes(size_t size, uint8_t seed, const fixture::ProgramHeaders& headers) {
  return ToBytes(fixture::Program(size, seed, headers));
}

// Copies at most `count` bytes from `offset` and returns how many it copied. An offset at or past
// the end gives 0. For example, a 10-byte file read at offset 8 with count 4 copies 2 bytes.
uint32_t ReadBytesOf(void* context, uint64_t offset, void* out, uint32_t count) {
  const Bytes& file = *static_cast<const Bytes*>(context);
  if (offset >= file.size()) return 0;
  size_t n = std::min<size_t>(count, file.size() - offset);
  std::copy_n(file.begin() + static_cast<ptrdiff_t>(offset), n, static_cast<uint8_t*>(out));
  return static_cast<uint32_t>(n);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  // An empty Bytes makes an empty file: written stays 0, which equals the size, so nothing is
  // thrown.
  size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  // The check comes after fclose, so the file is closed whether or not the write was whole.
  if (written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  Bytes bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return bytes;
}

bool FileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

namespace {

void ListInto(const std::string& root, const std::string& relative, std::vector<std::string>* names) {
  DIR* folder = opendir((root + relative).c_str());
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // `relative` is empty at the top and then grows as "/a", "/a/b"; substr(1) drops the leading
    // slash, so an entry under root/a/b is listed as "a/b". The recursive call on a plain file
    // returns at once, because opendir fails on it.
    names->push_back(relative.empty() ? name : relative.substr(1) + "/" + name);
    ListInto(root, relative + "/" + name, names);
  }
  closedir(folder);
}

}  // namespace

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  ListInto(path, "", &names);
  // Sorting makes the result independent of readdir's order.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes StandInLauncher(core::Variant variant) { return ToBytes(fixture::StandInLauncher(variant)); }

Bytes StandInPlayer(core::SongFormat format) { return ToBytes(fixture::StandInPlayer(format)); }

packaging::BuiltInImages StandInImages() {
  static const Bytes kSix = StandInLauncher(core::Variant::kSix);
  static const Bytes kNine = StandInLauncher(core::Variant::kNine);
  static const std::vector<Bytes> kPlayers = [] {
    std::vector<Bytes> players;
    for (core::SongFormat format : core::kSongFormats) players.push_back(StandInPlayer(format));
    return players;
  }();
  packaging::BuiltInImages images;
  images.six = {kSix.data(), kSix.size()};
  images.nine = {kNine.data(), kNine.size()};
  for (core::SongFormat format : core::kSongFormats) {
    // The players were pushed in kSongFormats order, and here each one is looked up by its
    // format's numeric value.
    const Bytes& player = kPlayers[static_cast<size_t>(format)];
    images.player(format) = {player.data(), player.size()};
  }
  return images;
}

Bytes MidiSong() { return midiwrite::WriteSong(midiwrite::TestSong()); }

Bytes EncodedSong(const std::string& name) { return ReadFile(std::string(TEST_SONGS_DIR) + "/" + name); }

Outcome Packtool(const std::vector<std::string>& args, const packaging::BuiltInImages& images) {
  Outcome run;
  run.code = packtool::RunPacktool(args, images, &run.out, &run.err);
  return run;
}

core::PackageHeader HeaderAt(const Bytes& file, core::Variant variant) {
  size_t offset = core::PackageOffset(variant);
  core::PackageHeader header;
  // When the file ends before the offset, `available` is 0 and the pointer is clamped to the
  // file's end, so the decoder is given an empty buffer.
  size_t available = file.size() > offset ? file.size() - offset : 0;
  core::DecodePackageHeader(file.data() + std::min(offset, file.size()), available, &header);
  return header;
}

// The third argument turns exceptions off, so text that is not JSON returns a value instead of
// throwing.
nlohmann::json ParseJson(const std::string& text) { return nlohmann::json::parse(text, nullptr, false); }

std::vector<std::vector<std::string>> BreachIds(const std::string& json) {
  std::vector<std::vector<std::string>> readings;
  nlohmann::json report = ParseJson(json);
  // A report that failed to parse, or is not an object, gives no lists at all.
  if (!report.is_object()) return readings;
  for (const nlohmann::json& reading : report["readings"]) {
    readings.emplace_back();
    for (const nlohmann::json& breach : reading["breaches"]) readings.back().push_back(breach["id"]);
  }
  return readings;
}

const VariantCase kVariants[2] = {{"Six", core::Variant::kSix, "base-six.exe"},
                                  {"Nine", core::Variant::kNine, "base-nine.exe"}};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

}  // namespace packtool_test
