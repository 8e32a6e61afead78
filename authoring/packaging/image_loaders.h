// The launcher and player images a package is made of, taken from the
// program itself or from files named by the author, and checked against the
// layout's lengths; and the launcher images a packaged file is recognised by.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "package_reader.h"

namespace packtool {

struct Image {
  const uint8_t* bytes = nullptr;
  size_t size = 0;  // 0: not built in
};

// The images built into the program: both launcher variants and the player.
struct BuiltInImages {
  Image six;
  Image nine;
  Image player;
};

std::string Quoted(const std::string& path);

bool ReadWhole(const std::string& path, InputFile* file, std::vector<uint8_t>* bytes, std::string* error);
// A launcher file names its variant by its length; a given variant must agree.
bool LoadLauncherFile(const std::string& path, bool variantGiven, Variant* variant, std::vector<uint8_t>* bytes,
                      std::string* error);
bool BuiltInLauncher(const BuiltInImages& images, Variant variant, std::vector<uint8_t>* bytes,
                     std::string* error);
// `path` empty: the built-in player image.
bool LoadPlayer(const std::string& path, const BuiltInImages& images, std::vector<uint8_t>* bytes,
                std::string* error);
// The built-in launcher images and a --launcher file, the images a packaged
// file's variant is recognised by.
bool KnownLaunchers(const BuiltInImages& images, const std::string& launcherPath, std::vector<uint8_t>* fileBytes,
                    std::vector<LauncherImage>* launchers, std::string* error);

// Opens `path` into `file` and reads it as a packaged file, recognised by the
// built-in launchers and the one at `launcherPath` (empty: none).
bool ReadPackageFile(const std::string& path, const BuiltInImages& images, const std::string& launcherPath,
                     bool variantGiven, Variant variant, InputFile* file, PackageReport* report, std::string* error);

// The launcher's icon group as an .ico file, read from the start of `file`.
bool LauncherIconFile(InputFile* file, const std::string& fileName, std::vector<uint8_t>* ico, std::string* error);

}  // namespace packtool
