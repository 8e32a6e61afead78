#include "song_format.h"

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
// A RIFF file names its format chunks among the first few; a file that
// needs more than this many chunk headers to get there is not taken.
constexpr int kMostRiffChunks = 64;
// Some taggers leave zero bytes after the size their ID3 tag states.
constexpr size_t kPaddingAfterTag = 4096;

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

uint32_t BigEndian16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] << 8 | bytes[1]); }
uint32_t BigEndian32(const uint8_t* bytes) { return BigEndian16(bytes) << 16 | BigEndian16(bytes + 2); }
uint32_t LittleEndian16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[1] << 8 | bytes[0]); }
uint32_t LittleEndian32(const uint8_t* bytes) { return LittleEndian16(bytes + 2) << 16 | LittleEndian16(bytes); }

// A standard MIDI file's header chunk at `at`, followed by its first track
// chunk, all before `end`.
bool IsMidiFileAt(Reader* reader, uint64_t at, uint64_t end) {
  uint8_t header[kMidiHeaderChunkSize];
  if (end < at + sizeof header || !ReadAt(reader, at, header, sizeof header)) return false;
  uint32_t length = BigEndian32(header + 4);
  uint32_t format = BigEndian16(header + 8);
  uint32_t tracks = BigEndian16(header + 10);
  uint32_t division = BigEndian16(header + 12);
  if (!SameId(header, "MThd") || length < 6 || format > 2 || tracks == 0 || division == 0) return false;
  uint64_t trackAt = at + kChunkHeaderSize + length;
  uint8_t track[kChunkHeaderSize];
  return end >= trackAt + sizeof track && ReadAt(reader, trackAt, track, sizeof track) && SameId(track, "MTrk");
}

struct Chunk {
  uint64_t dataAt;
  uint32_t size;
};

// Walks the chunks of a RIFF form from its first one to the chunk `id`.
bool FindRiffChunk(Reader* reader, const char* id, Chunk* found) {
  uint64_t at = kRiffHeaderSize;
  for (int i = 0; i < kMostRiffChunks; ++i) {
    uint8_t header[kChunkHeaderSize];
    if (!ReadAt(reader, at, header, sizeof header)) return false;
    uint32_t size = LittleEndian32(header + 4);
    if (SameId(header, id)) {
      *found = {at + kChunkHeaderSize, size};
      return true;
    }
    at += kChunkHeaderSize + size + (size & 1);  // chunks start on even offsets
  }
  return false;
}

// What the waveaudio device needs: a complete format chunk that names at
// least one channel and a sample rate, and a data chunk.
bool IsWaveForm(Reader* reader) {
  Chunk format;
  Chunk data;
  const uint32_t kSmallestFormat = 14;  // WAVEFORMAT, before the bits per sample
  uint8_t fields[kSmallestFormat];
  if (!FindRiffChunk(reader, "fmt ", &format) || format.size < kSmallestFormat) return false;
  if (format.dataAt + format.size > reader->source->size) return false;
  if (!ReadAt(reader, format.dataAt, fields, sizeof fields)) return false;
  if (LittleEndian16(fields + 2) == 0 || LittleEndian32(fields + 4) == 0) return false;
  return FindRiffChunk(reader, "data", &data);
}

// A RIFF MIDI file holds a standard MIDI file as its "data" chunk.
bool IsRiffMidi(Reader* reader) {
  Chunk data;
  if (!FindRiffChunk(reader, "data", &data)) return false;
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

// A whole first frame at `at`, and where the file goes on after it, a
// second frame of the same kind: one lone header could be chance.
bool IsMp3FrameAt(Reader* reader, uint64_t at) {
  uint8_t header[kFrameHeaderSize];
  Frame first;
  if (!ReadAt(reader, at, header, sizeof header) || !DecodeLayer3Header(header, &first)) return false;
  uint64_t nextAt = at + first.length;
  if (nextAt > reader->source->size) return false;
  if (nextAt + sizeof header > reader->source->size) return true;
  Frame next;
  if (!ReadAt(reader, nextAt, header, sizeof header) || !DecodeLayer3Header(header, &next)) return false;
  return next.version == first.version && next.sampleRate == first.sampleRate;
}

// An ID3v2 tag, then MPEG audio frames.
bool IsTaggedMp3(Reader* reader) {
  uint8_t tag[kId3HeaderSize];
  if (!ReadAt(reader, 0, tag, sizeof tag)) return false;
  uint32_t major = tag[3];
  if (major < 2 || major > 4 || tag[4] == 0xFF) return false;
  uint32_t size = 0;
  for (int i = 6; i < 10; ++i) {
    if (tag[i] >= 0x80) return false;  // a tag's size is written in 7 bits a byte
    size = size << 7 | tag[i];
  }
  const uint8_t kFooterPresent = 0x10;
  uint64_t end = kId3HeaderSize + static_cast<uint64_t>(size) + (major == 4 && (tag[5] & kFooterPresent) ? 10 : 0);
  if (end >= reader->source->size) return false;
  uint8_t window[kPaddingAfterTag];
  uint64_t left = reader->source->size - end;
  size_t windowSize = left < sizeof window ? static_cast<size_t>(left) : sizeof window;
  if (!ReadAt(reader, end, window, windowSize)) return false;
  size_t zeros = 0;
  while (zeros < windowSize && window[zeros] == 0) ++zeros;
  return zeros < windowSize && IsMp3FrameAt(reader, end + zeros);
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
  return IsMp3FrameAt(reader, 0);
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
