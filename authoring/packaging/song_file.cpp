/*
 * Recognises songs by their content, both an author's own file and the song segment inside a
 * package, and fills a package's music report. RecogniseSongAt hands any range of a ByteSource to
 * core's song reader through a window callback, and OpenSongFile and ReadMusic both go through it.
 */
#include "song_file.h"

#include <string.h>

#include <vector>

namespace packaging {
namespace {

// Adds the segment's place in the file to core's offsets, which count from the song's start, so
// core reads only the song's own bytes.
struct Window {
  ByteSource* source;
  uint64_t offset;
};

bool ReadInWindow(void* context, uint64_t offset, uint8_t* out, size_t count) {
  auto* window = static_cast<Window*>(context);
  return window->source->ReadAt(window->offset + offset, out, count);
}

}  // namespace

core::SongCheck RecogniseSongAt(ByteSource* source, uint64_t offset, uint64_t length, SongFormat* format) {
  Window window = {source, offset};
  core::SongSource song = {length, ReadInWindow, &window};
  return core::RecogniseSong(song, format);
}

std::string NotASongMessage(const std::string& path) { return Quoted(path) + " " + core::kNotASong; }

bool OpenSongFile(const std::string& path, InputFile* file, SongFormat* format, std::string* error) {
  if (!file->Open(path, error)) return false;
  switch (RecogniseSongAt(file, 0, file->Size(), format)) {
    case core::SongCheck::kRecognised: return true;
    case core::SongCheck::kNotASong: *error = NotASongMessage(path); return false;
    // A failed read falls out of the switch to the generic message below, unlike a file that is
    // readable but not a song.
    case core::SongCheck::kReadFailed: break;
  }
  *error = "cannot read " + Quoted(path);
  return false;
}

void ReadMusic(ByteSource* file, const BuiltInImages& images, PackageReading* reading) {
  reading->music = MusicReport();
  // The report is reset first, so a package without music, or without exactly three segments,
  // leaves it empty; segment 1 is taken as the song and 2 as the player.
  if (!core::HasMusic(reading->header) || reading->segmentCount != 3) return;
  const core::Segment& song = reading->segments[1];
  const core::Segment& player = reading->segments[2];
  if (player.offset + player.length > file->Size()) return;
  MusicReport& music = reading->music;
  music.read = true;
  music.songKnown = RecogniseSongAt(file, song.offset, song.length, &music.songFormat) == core::SongCheck::kRecognised;
  std::vector<uint8_t> carried(player.length);
  if (!file->ReadAt(player.offset, carried.data(), carried.size())) return;
  for (SongFormat format : core::kSongFormats) {
    const Image& builtIn = images.player(format);
    // Compares the player byte for byte with each built-in variant and takes the first equal one;
    // when none match, playerBuiltIn stays false.
    if (builtIn.size != carried.size() || memcmp(builtIn.bytes, carried.data(), carried.size()) != 0) continue;
    music.playerBuiltIn = true;
    music.playerFormat = format;
    return;
  }
}

std::string PlayerName(SongFormat format) { return std::string(core::SongFormatName(format)) + " player"; }

}  // namespace packaging
