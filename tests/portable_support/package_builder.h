// Builds packaged files from named fields, so that a test says "music mode 1,
// projector 1000 bytes" rather than spelling out bytes. Portable: the unit
// tests, packtool's tests and the Windows tests all build packages with it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "package_layout.h"
#include "song_format.h"

namespace fixture {

using core::Variant;

struct Package {
  Variant variant = Variant::kSix;
  core::PackageHeader header = {};
  std::string projector;  // the projector image; its length goes in the header unless kept
  std::string song;
  std::string player;     // written in the music modes
  std::string trailing;   // bytes after the last segment
  bool keepLengths = false;  // take projectorLength and songLength from the header as set
  bool headerOnly = false;   // write nothing after the header
};

// The whole packaged file: `launcher` (the image of the package's variant),
// the header and the segments the music mode calls for.
std::string BuildPackage(const std::string& launcher, const Package& package);

// Deterministic filler that differs from one seed to the next.
std::string Bytes(size_t count, uint32_t seed);
// The fields of a Windows program's headers that tell what it is; a test
// changes one to make a DLL, another processor's program or a console one.
struct ProgramHeaders {
  uint16_t machine = 0x14C;           // x86
  uint16_t characteristics = 0x0102;  // an executable image for a 32-bit machine
  uint16_t magic = 0x10B;             // PE32; 0x20B is PE32+
  uint16_t subsystem = 2;             // a window of its own; 3 is a console
};
// The fewest bytes Program makes: the MS-DOS header, the PE file header and
// the wider optional header, with no data directories and no sections.
constexpr size_t kSmallestProgram = 64 + 24 + 112;
// A Windows program as packtool tells one by its headers, then filler that
// differs from one seed to the next: `size` bytes in all, at least
// kSmallestProgram. The projector of every package that is not run.
std::string Program(size_t size, uint32_t seed, const ProgramHeaders& headers = {});

// Images of the right lengths for tests that do not run them; a stand-in
// launcher starts with "MZ" like a real one.
std::string StandInLauncher(Variant variant);
std::string StandInPlayer();  // for MIDI songs
// One for each song format, each different from the others.
std::string StandInPlayer(core::SongFormat format);

// A header of the music mode and segment lengths given, every other field zero.
core::PackageHeader HeaderOfLengths(uint8_t musicMode, uint32_t projectorLength, uint32_t songLength);
// An extension record with these files (name, bytes) in this order; names
// are written as given, sound or not, so hostile records can be made too.
using BundleFiles = std::vector<std::pair<std::string, std::string>>;
std::string BuildExtension(uint32_t runLimit, const BundleFiles& files = {});
// The record's checksum taken anew after a test changed its bytes.
void RestampExtension(std::string* record);

// The title field: the text, then NULs.
void SetTitle(Package* package, const std::string& title);

}  // namespace fixture
