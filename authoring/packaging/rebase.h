// Moves a packaged executable, made by any program that writes this layout,
// onto the current launcher image, so that it gets the launcher's fixes
// without its author needing the original projector and song files again.
#pragma once
#include <optional>
#include <string>

#include "image_loaders.h"
#include "package_reader.h"

namespace packaging {

struct RebaseOptions {
  std::string file;
  std::string output;
  std::string launcher;  // empty: the built-in launcher image of the variant
  std::string player;    // empty: the built-in player image
  bool keepPlayer = false;
  std::optional<Variant> variant;  // none: the input's
};

struct RebaseResult {
  PackageReport report;    // of the input
  PackageReading reading;  // the input's package, the one that was moved
  Variant variant = Variant::kSix;  // of the output
  bool playerReplaced = false;      // the output carries a new player image
  bool pictureCarried = false;      // the input's icon picture went along
  bool versionCarried = false;      // and its version information, named after the output
};

bool RebasePackage(const RebaseOptions& options, const BuiltInImages& images, RebaseResult* result,
                   std::string* error);

}  // namespace packaging
