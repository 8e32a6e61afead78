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

// A fixed seed and count always give the same bytes; each byte is bits 16 to 23 of the running
// state.
std::string Bytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string Build(const Package& package) {
  core::PackageHeader header = package.header;
  std::string player = package.player;
  if (header.musicMode != 0 && player.empty()) player = RealPlayer();
  // With keepLengths set, the header's lengths are written as given, so a test can make them
  // disagree with the segments. songLength stays as set when the music mode is 0 and the song is
  // empty.
  if (!package.keepLengths) {
    header.projectorLength = static_cast<uint32_t>(package.projector.size());
    if (header.musicMode != 0 || !package.song.empty()) header.songLength = static_cast<uint32_t>(package.song.size());
  }
  uint8_t headerBytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, headerBytes);
  std::string file = LauncherImage(package.variant);
  file.append(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes);
  if (package.headerOnly) return file;
  file += package.projector;
  // The song and player are written only in the music modes; a song given with music mode 0 still
  // sets songLength but is not appended.
  if (header.musicMode != 0) file += package.song + player;
  file += package.trailing;
  return file;
}

std::string WritePackage(const std::string& folder, const std::string& name, const Package& package) {
  std::string path = harness::Join(folder, name);
  harness::WriteFileBytes(path, Build(package));
  return path;
}

void SetTitle(Package* package, const std::string& title) {
  // Writes exactly kTitleFieldSize bytes: a longer title is cut off and a shorter one is padded
  // with zeros.
  for (size_t i = 0; i < core::kTitleFieldSize; ++i) package->header.title[i] = i < title.size() ? title[i] : '\0';
}

Package Presentation(const std::string& title) {
  Package package;
  package.projector = StandinProjector();
  SetTitle(&package, title);
  return package;
}

}  // namespace fixture
