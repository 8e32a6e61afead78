// The launcher and player images a package is made of, taken from the
// program itself or from files named by the author, and checked against the
// layout's lengths; and the launcher images a packaged file is recognised by.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "file_io.h"
#include "package_reader.h"
#include "song_format.h"

namespace packaging {

struct Image {
  const uint8_t* bytes = nullptr;
  size_t size = 0;  // 0: not built in
};

// The images built into the program: both launcher variants and the player
// variant of each song format.
struct BuiltInImages {
  Image six;
  Image nine;
  Image players[core::kSongFormatCount];  // in the order of core::SongFormat

  Image& player(core::SongFormat format) { return players[static_cast<size_t>(format)]; }
  const Image& player(core::SongFormat format) const { return players[static_cast<size_t>(format)]; }
};

// A launcher file names its variant by its length; an `expected` variant
// must agree. `variant` receives it.
bool LoadLauncherFile(const std::string& path, std::optional<Variant> expected, Variant* variant,
                      std::vector<uint8_t>* bytes, std::string* error);
bool BuiltInLauncher(const BuiltInImages& images, Variant variant, std::vector<uint8_t>* bytes,
                     std::string* error);
// `path` empty: the built-in player variant of the song's format.
bool LoadPlayer(const std::string& path, const BuiltInImages& images, core::SongFormat format,
                std::vector<uint8_t>* bytes, std::string* error);
// The launcher image wears the picture of the icon file at `iconPath` in
// place; a file larger than any icon source is refused unread.
// `launcherName` names the launcher in messages.
bool GiveIconFile(const std::string& iconPath, const std::string& launcherName, std::vector<uint8_t>* launcher,
                  std::string* error);
// How a built-in launcher image is named in messages.
std::string BuiltInLauncherName(Variant variant);

// Opens `path` into `file` and reads it as a packaged file, recognised by the
// built-in launchers and the one at `launcherPath` (empty: none); a `forced`
// variant says where the package is read.
bool ReadPackageFile(const std::string& path, const BuiltInImages& images, const std::string& launcherPath,
                     std::optional<Variant> forced, InputFile* file, PackageReport* report, std::string* error);

// The bytes a packaged file's launcher image takes: those of the variant it
// was recognised as, else as many as the longer variant's.
uint64_t LauncherLength(const PackageReport& report);

// The icon group of the launcher image in the first `launcherLength` bytes
// of `file`, as an .ico file, which is never longer than those bytes.
bool LauncherIconFile(ByteSource* file, uint64_t launcherLength, const std::string& fileName,
                      std::vector<uint8_t>* ico, std::string* error);

}  // namespace packaging
