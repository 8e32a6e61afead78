// Files crafted as an attacker would craft them for the authoring tools:
// programs whose resource trees, icon groups and sections multiply what a
// reader does, PNGs whose chunks and compressed data lie about their size,
// .ico files that name one picture thousands of times. Each is made from
// named parts in memory, so a test says "46 entries at each level, all named
// with one 38,000-character name" instead of carrying the bytes.
//
// The one table of hostile cases below is run by every level: natively
// in-process (tests/unit/packtool_hostile.cpp), by packtool.exe under Wine,
// and by the benchmark that prints what each costs (scripts/bench-hostile.sh).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

// --- Programs ----------------------------------------------------------------

// Where a crafted program's resources are mapped unless told otherwise.
constexpr uint32_t kResourceAddress = 0x1000;

// A resource section built in place. Offsets are from the section's start,
// which is the root of the tree: the first directory made is the root.
class ResourceSection {
 public:
  // `address`: where the program maps the section, which data entries name.
  explicit ResourceSection(uint32_t address = kResourceAddress) : address_(address) {}
  uint32_t address() const { return address_; }
  // A directory of `count` entries, all zero until set.
  uint32_t Directory(uint32_t count);
  // `key` is an id or Named(offset); `target` a data entry or Subdirectory(offset).
  void Entry(uint32_t directory, uint32_t index, uint32_t key, uint32_t target);
  // A name of `length` UTF-16 units, each `unit`.
  uint32_t Name(size_t length, char16_t unit);
  uint32_t Name(const std::string& ascii);
  uint32_t Data(const Bytes& bytes);
  // A data entry for the `size` bytes at `dataOffset` of this section.
  uint32_t DataEntry(uint32_t dataOffset, uint32_t size);
  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }

 private:
  uint32_t Reserve(size_t size);
  uint32_t address_;
  Bytes bytes_;
};

constexpr uint32_t Named(uint32_t nameOffset) { return 0x80000000u | nameOffset; }
constexpr uint32_t Subdirectory(uint32_t offset) { return 0x80000000u | offset; }

struct ProgramShape {
  uint16_t emptySections = 0;  // before the resource section in the section table
  size_t length = 0;           // padded with zeros to this length when it is longer
  // The alignments the sections are laid out on; the headers may declare
  // another file alignment.
  uint32_t fileAlignment = 0x200;
  uint32_t sectionAlignment = 0x1000;
  uint32_t declaredFileAlignment = 0;  // 0: fileAlignment
  // Base relocations in a section of their own behind the resources, as a
  // linker places them.
  bool relocations = false;
  // Each section's bytes put this far past where the alignment places them.
  uint32_t resourcesMisplacedBy = 0;
  uint32_t relocationsMisplacedBy = 0;
};

// A 32-bit PE image whose sections with bytes hold `resources` and, if
// asked, base relocations.
Bytes Program(const ResourceSection& resources, const ProgramShape& shape = {});

// A launcher image of `length` bytes laid out as `shape` says: one
// RT_RCDATA resource of `dataSize` bytes, each directory of the tree and the
// data entry stamped with values a rewrite must keep.
Bytes StampedLauncher(ProgramShape shape, uint32_t resourceAddress, size_t length, size_t dataSize = 100);

// A BITMAPINFOHEADER icon image of 32 bits per pixel, with its mask.
Bytes IconBitmap(int side);
// An icon group directory naming `ids`, each image `side` pixels at 32 bits.
Bytes GroupDirectory(const std::vector<uint16_t>& ids, int side);

// Resource trees as the review found them.
// `fanOut` entries at each of the three levels, all sharing one subdirectory
// per level and one name of `nameLength` characters: fanOut^3 resources.
Bytes NameBomb(uint32_t fanOut, size_t nameLength, size_t length);
// One type of a `nameLength`-character name, read once, over `leaves`
// resources that each keep a copy of it.
Bytes InheritedNameBomb(uint32_t leaves, size_t nameLength);
// `fanOut` numbered entries at each level, shared as above, every resource
// the one block of data that spans the section of a `length`-byte image.
Bytes SharedDataBomb(uint32_t fanOut, size_t length);
// `sections` in the section table, the resources in the last; `fanOut`
// numbered entries at each level, shared as above.
Bytes SectionBomb(uint16_t sections, uint32_t fanOut);
// `icons` 16x16 icons and one group of `groupEntries` entries naming the
// last of them.
Bytes IconLookup(uint32_t icons, uint32_t groupEntries);

// Launcher images of `length` bytes with an icon group MAINICON.
// The group names icon 1 `entries` times; icon 1 spans the rest of the
// section, the group directory included.
Bytes LauncherRepeatingIcon(uint16_t entries, size_t length);
// Icons 1 and 2 of the group are one bitmap, named by two ids.
Bytes LauncherSharingIcons(size_t length);
// `count` icons of `side` pixels, each its own bytes, all in the group.
Bytes LauncherOfManyIcons(uint16_t count, int side, size_t length);

// --- Pictures ----------------------------------------------------------------

// A zlib stream of `count` zero bytes, about 1000 times smaller.
Bytes ZlibZeros(uint64_t count);
// A zlib stream holding `raw` as it is (stored blocks).
Bytes ZlibStored(const Bytes& raw);

struct PngShape {
  uint8_t colourType = 6;          // 6 RGBA, 2 RGB
  bool emptyIdatFirst = false;     // an empty IDAT chunk before IHDR
  size_t idatChunks = 1;           // the compressed data split across this many
  bool emptyIdatBetween = false;   // an empty IDAT chunk before each of them
};
// A PNG whose IDAT data is `zlib` (rows of filter byte and pixels).
Bytes Png(uint32_t width, uint32_t height, const Bytes& zlib, const PngShape& shape = {});
// A PNG of width x height black pixels, its data as small as deflate makes it.
Bytes BlackPng(uint32_t width, uint32_t height, const PngShape& shape = {});
// A PNG of a smooth RGB picture, its data stored without compression.
Bytes StoredGradientPng(uint32_t side);

// An .ico whose `count` entries all name the one `image`.
Bytes IcoRepeating(const Bytes& image, uint16_t count);

// --- The table ---------------------------------------------------------------

struct HostileFile {
  const char* name;
  Bytes (*make)();
  bool large;  // tens of MiB: for the benchmark, not for every test run
};
const std::vector<HostileFile>& HostileFiles();

// How packtool must end on a case.
enum class Expect {
  kRefused,  // exit 1, one line on stderr naming the problem, nothing written
  kInvalid,  // `show`: exit 2, the report printed, nothing written
  kAccepted, // exit 0, the outputs written
};

struct HostileCase {
  const char* name;
  // "@name": the crafted file of that name (or an output of that name) in
  // the case's folder. The built-in launcher images are used.
  std::vector<std::string> args;
  Expect expect;
  std::string message;  // kRefused: a part of the line; kInvalid: of the report
  bool large;           // uses a large file
  // Names Win32 takes as another's ("out.exe.", "out.exe::$DATA") are files
  // of their own elsewhere: on Windows the case is refused with this instead.
  const char* refusedOnWindows = nullptr;
};
const std::vector<HostileCase>& HostileCases();

// The files a case's arguments name that exist before it runs.
std::vector<std::string> InputsOf(const HostileCase& c);
// The names of the rest of its "@name" arguments: what an accepted run writes.
std::vector<std::string> OutputsOf(const HostileCase& c);
// The cases of every test run; the large ones are the benchmark's.
std::vector<const HostileCase*> SmallCases();
// Names the case in test listings instead of its address.
void PrintTo(const HostileCase* c, std::ostream* os);

// What one run of packtool on a case did, as a test saw it.
struct RunSeen {
  int exitCode;
  std::string out;
  std::string err;
  std::vector<std::string> before;  // the case's folder listed before the run
  std::vector<std::string> after;   // and after it; an output's own files start with its name
};

// The verdict on a run: each way it broke what the table expects, one line
// each; none when it ended as expected. `written` says whether an output of
// that name exists now.
std::vector<std::string> Breaches(const HostileCase& c, const RunSeen& run,
                                  const std::function<bool(const std::string&)>& written);

}  // namespace hostile
