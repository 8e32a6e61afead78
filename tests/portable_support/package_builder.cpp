#include "package_builder.h"

namespace fixture {

std::string BuildPackage(const std::string& launcher, const Package& package) {
  core::PackageHeader header = package.header;
  if (!package.keepLengths) {
    header.projectorLength = static_cast<uint32_t>(package.projector.size());
    if (core::HasMusic(header) || !package.song.empty()) header.songLength = static_cast<uint32_t>(package.song.size());
  }
  uint8_t headerBytes[core::kPackageHeaderSize];
  core::EncodePackageHeader(header, headerBytes);
  std::string file = launcher;
  file.append(reinterpret_cast<const char*>(headerBytes), sizeof headerBytes);
  if (package.headerOnly) return file;
  file += package.projector;
  if (core::HasMusic(header)) file += package.song + package.player;
  return file + package.trailing;
}

std::string Bytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::string StandInLauncher(Variant variant) {
  std::string bytes = Bytes(core::PackageOffset(variant), variant == Variant::kSix ? 61 : 91);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  return bytes;
}

std::string StandInPlayer() { return StandInPlayer(core::SongFormat::kMidi); }

std::string StandInPlayer(core::SongFormat format) {
  return Bytes(core::kPlayerImageSize, 17 + static_cast<uint32_t>(format));
}

void SetTitle(Package* package, const std::string& title) {
  for (size_t i = 0; i < core::kTitleFieldSize; ++i) package->header.title[i] = i < title.size() ? title[i] : '\0';
}

core::PackageHeader HeaderOfLengths(uint8_t musicMode, uint32_t projectorLength, uint32_t songLength) {
  core::PackageHeader header = {};
  header.musicMode = musicMode;
  header.projectorLength = projectorLength;
  header.songLength = songLength;
  return header;
}

}  // namespace fixture
