#include "song_format.h"

#include "big_endian.h"
#include "little_endian.h"

namespace core {

const char kSongFilePatterns[] = "*.mid;*.midi;*.rmi;*.wav;*.mp3";
const char kNotASong[] = "is not a MIDI, WAV or MP3 song (told by its content, not by its name)";

const char* SongFormatName(SongFormat format) {
  switch (format) {
    case SongFormat::kMidi: return "MIDI";
    case SongFormat::kWav: return "WAV";
    case SongFormat::kMp3: return "MP3";
  }
  return "?";
}

const char* PlayerVariantName(SongFormat format) {
  switch (format) {
    case SongFormat::kMidi: return "midi";
    case SongFormat::kWav: return "midi-wav";
    case SongFormat::kMp3: return "midi-mp3";
  }
  return "?";
}

namespace {

constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kMidiHeaderChunkSize = 14;
constexpr size_t kId3HeaderSize = 10;
constexpr size_t kFrameHeaderSize = 4;
// A RIFF file names its format chunks among the first few hundred (the
// devices read further, but no writer puts them later); a file that needs
// more chunk headers than this to get there is not taken.
constexpr int kMostRiffChunks = 256;
// Where MPEG audio may start: after zeros a tagger left, or in the middle of
// a stream cut anywhere, the frames start within this much, as the devices'
// demuxers resynchronise on the first run of consistent frames.
constexpr size_t kFrameSearchWindow = 64 * 1024;
constexpr size_t kSearchBlock = 4096;
// Frames in a row that make a run: a stray sync word in other bytes makes
// a header by chance, four in a row that agree it does not.
constexpr int kFramesInARun = 4;
// ID3v2 tags one after another, as some taggers leave an old one behind.
constexpr int kMostId3Tags = 8;
// The waveaudio formats that the systems' codecs play: PCM, Microsoft
// ADPCM, IEEE float, A-law, mu-law, IMA ADPCM, GSM 6.10, MPEG Layer III, and
// the extensible format that names one of them. waveaudio refuses any other.
constexpr uint16_t kPlayableWaveFormats[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007,
                                             0x0011, 0x0031, 0x0055, 0xFFFE};
// A track of a MIDI file that holds more than its end mark: "00 FF 2F 00".
constexpr uint32_t kEndOfTrackSize = 4;
constexpr int kMostMidiTracks = 64;

struct Reader {
  const SongSource* source;
  bool failed;
};

// False when the file ends first, or when the read itself fails.
bool ReadAt(Reader* reader, uint64_t offset, uint8_t* out, size_t count) {
  uint64_t size = reader->source->size;
  if (offset > size || count > size - offset) return false;
  if (count == 0) return true;
  if (reader->source->readAt(reader->source->context, offset, out, count)) return true;
  reader->failed = true;
  return false;
}

bool SameId(const uint8_t* bytes, const char* id) {
  for (int i = 0; i < 4 && id[i] != '\0'; ++i) {
    if (bytes[i] != static_cast<uint8_t>(id[i])) return false;
  }
  return true;
}

// A standard MIDI file's header chunk at `at`, followed by its first track
// chunk, all before `end`; among its first tracks one that holds events
// besides its end mark, since the sequencer plays nothing of a file without
// one and never says that it has ended.
bool IsMidiFileAt(Reader* reader, uint64_t at, uint64_t end) {
  uint8_t header[kMidiHeaderChunkSize];
  if (end < at + sizeof header || !ReadAt(reader, at, header, sizeof header)) return false;
  uint32_t length = ReadBe32(header + 4);
  uint32_t format = ReadBe16(header + 8);
  uint32_t tracks = ReadBe16(header + 10);
  uint32_t division = ReadBe16(header + 12);
  if (!SameId(header, "MThd") || length < 6 || format > 2 || tracks == 0 || division == 0) return false;
  uint64_t trackAt = at + kChunkHeaderSize + length;
  for (uint32_t i = 0; i < tracks && i < kMostMidiTracks; ++i) {
    uint8_t track[kChunkHeaderSize];
    if (end < trackAt + sizeof track || !ReadAt(reader, trackAt, track, sizeof track) || !SameId(track, "MTrk"))
      return false;
    uint32_t size = ReadBe32(track + 4);
    if (size > kEndOfTrackSize) return true;
    trackAt += sizeof track + size;
  }
  return false;
}

struct Chunk {
  uint64_t dataAt;
  uint32_t size;
};

// Walks the chunks of a RIFF form from `*at` to the chunk `id`, and leaves
// `*at` after it; false when `stopAt` comes first (when not null).
bool FindRiffChunk(Reader* reader, const char* id, Chunk* found, uint64_t* at, const char* stopAt = nullptr) {
  for (int i = 0; i < kMostRiffChunks; ++i) {
    uint8_t header[kChunkHeaderSize];
    if (!ReadAt(reader, *at, header, sizeof header)) return false;
    uint32_t size = ReadLe32(header + 4);
    uint64_t dataAt = *at + kChunkHeaderSize;
    *at = dataAt + size + (size & 1);  // chunks start on even offsets
    if (SameId(header, id)) {
      *found = {dataAt, size};
      return true;
    }
    if (stopAt != nullptr && SameId(header, stopAt)) return false;
  }
  return false;
}

bool IsPlayableWaveFormat(uint32_t tag) {
  for (uint16_t playable : kPlayableWaveFormats) {
    if (tag == playable) return true;
  }
  return false;
}

// What the waveaudio device plays: a complete format chunk of a format it
// has a codec for, with at least one channel and a sample rate, and after it
// a data chunk that holds at least one whole block of sound in the file
// (whatever length it claims). A data chunk before the format chunk, it
// refuses; an empty one it opens and then plays nothing.
bool IsWaveForm(Reader* reader) {
  Chunk format;
  Chunk data;
  const uint32_t kFormatFields = 14;  // WAVEFORMAT, before the bits per sample
  uint8_t fields[kFormatFields];
  uint64_t at = kRiffHeaderSize;
  if (!FindRiffChunk(reader, "fmt ", &format, &at, "data") || format.size < kFormatFields) return false;
  if (format.dataAt + format.size > reader->source->size) return false;
  if (!ReadAt(reader, format.dataAt, fields, sizeof fields)) return false;
  if (!IsPlayableWaveFormat(ReadLe16(fields)) || ReadLe16(fields + 2) == 0 ||
      ReadLe32(fields + 4) == 0) {
    return false;
  }
  uint32_t blockSize = ReadLe16(fields + 12);
  if (!FindRiffChunk(reader, "data", &data, &at)) return false;
  uint64_t held = reader->source->size > data.dataAt ? reader->source->size - data.dataAt : 0;
  if (held > data.size) held = data.size;
  return held > 0 && held >= blockSize;
}

// A RIFF MIDI file holds a standard MIDI file as its "data" chunk.
bool IsRiffMidi(Reader* reader) {
  Chunk data;
  uint64_t at = kRiffHeaderSize;
  if (!FindRiffChunk(reader, "data", &data, &at)) return false;
  return IsMidiFileAt(reader, data.dataAt, data.dataAt + data.size);
}

struct Frame {
  uint32_t version;  // the header's two bits: 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
  uint32_t sampleRate;
  uint32_t length;
};

// An MPEG audio Layer III frame header. A free bit rate is refused: such a
// frame's length cannot be told, and the system's decoders do not take it.
bool DecodeLayer3Header(const uint8_t* header, Frame* frame) {
  static const uint16_t kMpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const uint16_t kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const uint32_t kMpeg1Rates[] = {44100, 48000, 32000};
  if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return false;
  uint32_t version = header[1] >> 3 & 3;
  uint32_t layer = header[1] >> 1 & 3;
  uint32_t bitrateIndex = header[2] >> 4;
  uint32_t rateIndex = header[2] >> 2 & 3;
  uint32_t padding = header[2] >> 1 & 1;
  uint32_t emphasis = header[3] & 3;
  const uint32_t kLayer3 = 1;
  const uint32_t kReserved = 1;
  if (version == kReserved || layer != kLayer3 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      emphasis == 2) {
    return false;
  }
  bool mpeg1 = version == 3;
  // MPEG 2 halves the MPEG 1 rates, MPEG 2.5 quarters them.
  uint32_t rate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  uint32_t bitsPerSecond = 1000u * (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrateIndex];
  uint32_t samplesPerFrameBy8 = mpeg1 ? 144 : 72;
  *frame = {version, rate, samplesPerFrameBy8 * bitsPerSecond / rate + padding};
  return true;
}

// A run of frames of one kind from `at`: kFramesInARun whole frames, or at
// least two that end the file. One frame alone is not a song: what an
// encoder writes first is often a frame of its own data without sound.
bool IsFrameRunAt(Reader* reader, uint64_t at) {
  uint64_t size = reader->source->size;
  Frame first = {};
  for (int count = 0; count < kFramesInARun; ++count) {
    if (count >= 2 && at == size) return true;
    uint8_t header[kFrameHeaderSize];
    Frame frame;
    if (!ReadAt(reader, at, header, sizeof header) || !DecodeLayer3Header(header, &frame)) return false;
    if (count == 0) first = frame;
    if (frame.version != first.version || frame.sampleRate != first.sampleRate) return false;
    at += frame.length;
    if (at > size) return false;
  }
  return true;
}

// The first run of frames within the search window from `from`.
bool HasFrameRunNear(Reader* reader, uint64_t from) {
  uint64_t size = reader->source->size;
  uint8_t block[kSearchBlock + 1];
  for (uint64_t start = from; start < size && start < from + kFrameSearchWindow; start += kSearchBlock) {
    uint64_t left = size - start;
    size_t count = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
    if (!ReadAt(reader, start, block, count)) return false;
    // A sync word's second byte may lie in the next block: each block reads one byte more.
    for (size_t i = 0; i + 1 < count && i < kSearchBlock; ++i) {
      if (block[i] == 0xFF && (block[i + 1] & 0xE0) == 0xE0 && IsFrameRunAt(reader, start + i)) return true;
    }
  }
  return false;
}

// Where the ID3v2 tag at `at` ends; 0 when there is none there.
uint64_t Id3TagEnd(Reader* reader, uint64_t at) {
  uint8_t tag[kId3HeaderSize];
  if (!ReadAt(reader, at, tag, sizeof tag) || !SameId(tag, "ID3")) return 0;
  uint32_t major = tag[3];
  if (major < 2 || major > 4 || tag[4] == 0xFF) return 0;
  uint32_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (tag[i] >= 0x80) return 0;  // a tag's size is written in 7 bits a byte
    size = size << 7 | tag[i];
  }
  const uint8_t kFooterPresent = 0x10;
  return at + kId3HeaderSize + size + (major == 4 && (tag[5] & kFooterPresent) ? 10 : 0);
}

// ID3v2 tags, one or more, then MPEG audio frames.
bool IsTaggedMp3(Reader* reader) {
  uint64_t end = Id3TagEnd(reader, 0);
  if (end == 0) return false;
  for (int i = 1; i < kMostId3Tags; ++i) {
    uint64_t next = Id3TagEnd(reader, end);
    if (next == 0) break;
    end = next;
  }
  return end < reader->source->size && HasFrameRunNear(reader, end);
}

bool Recognise(Reader* reader, SongFormat* format) {
  uint8_t start[kRiffHeaderSize] = {};
  uint64_t size = reader->source->size;
  size_t available = size < sizeof start ? static_cast<size_t>(size) : sizeof start;
  if (!ReadAt(reader, 0, start, available)) return false;
  if (SameId(start, "MThd")) {
    *format = SongFormat::kMidi;
    return IsMidiFileAt(reader, 0, size);
  }
  if (SameId(start, "RIFF") && SameId(start + 8, "WAVE")) {
    *format = SongFormat::kWav;
    return IsWaveForm(reader);
  }
  if (SameId(start, "RIFF") && SameId(start + 8, "RMID")) {
    *format = SongFormat::kMidi;
    return IsRiffMidi(reader);
  }
  *format = SongFormat::kMp3;
  if (SameId(start, "ID3")) return IsTaggedMp3(reader);
  return HasFrameRunNear(reader, 0);
}

struct MemoryFile {
  const uint8_t* bytes;
};

bool ReadMemory(void* context, uint64_t offset, uint8_t* out, size_t count) {
  const uint8_t* from = static_cast<MemoryFile*>(context)->bytes + offset;
  for (size_t i = 0; i < count; ++i) out[i] = from[i];
  return true;
}

}  // namespace

SongCheck RecogniseSong(const SongSource& source, SongFormat* format) {
  Reader reader = {&source, false};
  SongFormat found = SongFormat::kMidi;
  bool recognised = Recognise(&reader, &found);
  if (reader.failed) return SongCheck::kReadFailed;
  if (!recognised) return SongCheck::kNotASong;
  *format = found;
  return SongCheck::kRecognised;
}

SongCheck RecogniseSongBytes(const uint8_t* bytes, size_t size, SongFormat* format) {
  MemoryFile file = {bytes};
  SongSource source = {size, ReadMemory, &file};
  return RecogniseSong(source, format);
}

}  // namespace core
