// Packages with the real images of the Windows build: the launcher variants,
// the player and the stand-in projector.
#pragma once
#include <string>

#include "package_builder.h"

namespace fixture {

std::string LauncherImage(Variant variant);  // base-six.exe or base-nine.exe
std::string RealPlayer();                    // midi.exe
std::string StandinProjector();              // projector.exe

// The whole packaged file on the real launcher image; the player defaults
// to the real midi.exe in the music modes.
std::string Build(const Package& package);
// Writes it to folder\name and returns the path.
std::string WritePackage(const std::string& folder, const std::string& name, const Package& package);

// A presentation with the stand-in projector, centred, with the given title.
Package Presentation(const std::string& title = "Stand-in");

}  // namespace fixture
