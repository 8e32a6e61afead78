// What packtool's commands share: the one-line error, and the launcher and
// player images taken from the tool itself or from files on the command line.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "file_io.h"
#include "package_reader.h"
#include "packtool.h"

namespace packtool {

std::string Quoted(const std::string& path);
// Adds "packtool: MESSAGE" to `err`; returns kExitError.
int Fail(const std::string& message, std::string* err);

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

}  // namespace packtool
