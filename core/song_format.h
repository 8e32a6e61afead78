// The song formats the player is built for, told apart by their content,
// never by their name, and the system device that plays each. Shared by the
// player's build variants, packtool, the packager and the tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

// Every package carries the player variant of its song's format; all three
// travel as "Midi.exe" and read the song as "midi.mid".
enum class SongFormat { kMidi, kWav, kMp3 };
constexpr SongFormat kSongFormats[] = {SongFormat::kMidi, SongFormat::kWav, SongFormat::kMp3};
constexpr size_t kSongFormatCount = sizeof kSongFormats / sizeof kSongFormats[0];

// The MCI device type a player variant opens its song with. Constant, so
// that each variant's image holds its own text and nothing else differs.
constexpr const char* MciDeviceType(SongFormat format) {
  return format == SongFormat::kMidi ? "sequencer" : format == SongFormat::kWav ? "waveaudio" : "mpegvideo";
}

const char* SongFormatName(SongFormat format);  // "MIDI", "WAV", "MP3"
// The built player variant's file name without ".exe": "midi", "midi-wav", "midi-mp3".
const char* PlayerVariantName(SongFormat format);
// What authors pick in a file dialog, as one pattern list: "*.mid;*.midi;*.rmi;*.wav;*.mp3".
extern const char kSongFilePatterns[];
// The refusal of any other file, after its quoted name: "is not a MIDI, WAV or MP3 song ...".
extern const char kNotASong[];

// A file read in a few small ranges, so that a song of any size is told
// within a fixed budget: at most about 70 KiB read (the window in which MP3
// frames are looked for), whatever the file claims.
struct SongSource {
  uint64_t size;
  // Fills `out` with exactly `count` bytes from `offset`; false when it cannot.
  bool (*readAt)(void* context, uint64_t offset, uint8_t* out, size_t count);
  void* context;
};

enum class SongCheck { kRecognised, kNotASong, kReadFailed };

SongCheck RecogniseSong(const SongSource& source, SongFormat* format);
// The same for a file held whole in memory.
SongCheck RecogniseSongBytes(const uint8_t* bytes, size_t size, SongFormat* format);

}  // namespace core
