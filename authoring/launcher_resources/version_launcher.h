// Version information in a launcher image: given, read back, and taken out
// again to tell which launcher a packaged file was built from. The launcher
// images carry none as built; giving them some rewrites their resource
// section in the room their padding leaves, so the image keeps its exact
// length and the package offset holds (see resource_section.h).
//
// Portable and free of packtool's command line, like the icon code beside it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "version_info.h"

namespace launcher_resources {

// Makes `info` the launcher's only version information, in place of any it
// had; its icon and every other resource stay as they are. Errors are one
// line naming the launcher as `launcherName`; `launcher` is then left as it was.
bool SetLauncherVersion(std::vector<uint8_t>* launcher, const std::string& launcherName, const VersionInfo& info,
                        std::string* error);

struct LauncherVersion {
  bool present = false;   // the image has a version resource
  bool readable = false;  // and `info` holds it
  std::string problem;    // why it could not be read, when present
  VersionInfo info;
};

LauncherVersion ReadLauncherVersion(const uint8_t* image, size_t size);

// The image as it was before version information was given to it. False,
// with `out` untouched, when it has none or cannot be rewritten.
bool WithoutVersion(const uint8_t* image, size_t size, std::vector<uint8_t>* out);

}  // namespace launcher_resources
