#include "package_fixture.h"

#include "harness.h"

namespace fixture {

std::string LauncherImage(Variant variant) {
  std::string name = std::string("base-") + core::VariantName(variant) + ".exe";
  return harness::ReadFileBytes(harness::Join(harness::BinDir(), name));
}

std::string RealPlayer() { return harness::ReadFileBytes(harness::Join(harness::BinDir(), "midi.exe")); }

std::string StandinProjector() {
  return harness::ReadFileBytes(harness::Join(harness::BinDir(), "projector.exe"));
}

std::string Build(const Package& package) {
  Package withPlayer = package;
  // A player the caller set is kept, and working on a copy leaves the caller's package unchanged.
  if (core::HasMusic(package.header) && withPlayer.player.empty()) withPlayer.player = RealPlayer();
  return BuildPackage(LauncherImage(package.variant), withPlayer);
}

std::string WritePackage(const std::string& folder, const std::string& name, const Package& package) {
  std::string path = harness::Join(folder, name);
  harness::WriteFileBytes(path, Build(package));
  return path;
}

Package Presentation(const std::string& title) {
  Package package;
  package.projector = StandinProjector();
  SetTitle(&package, title);
  return package;
}

}  // namespace fixture
