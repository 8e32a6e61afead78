// Songs told by their content: the files real encoders write are taken as
// the format they are, anything else is refused whatever its name, and no
// file makes the check read more than a few KiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "smf_writer.h"
#include "song_format.h"

namespace {

using Bytes = std::vector<uint8_t>;
using core::SongCheck;
using core::SongFormat;

// Made by sox and lame (tests/portable_support/make-songs.sh) before the tests run.
const std::string kSongs = TEST_SONGS_DIR;
const std::string kSourceDir = SOURCE_DIR;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Song(const std::string& name) { return ReadFile(kSongs + "/" + name); }

Bytes MidiSong() { return midiwrite::WriteSong(midiwrite::TestSong()); }

void PutLittle32(Bytes* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutId(Bytes* out, const char* id) { out->insert(out->end(), id, id + 4); }

// A RIFF file of the given form type whose chunks follow one another.
Bytes Riff(const char* form, const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes body;
  PutId(&body, form);
  for (const auto& [id, data] : chunks) {
    PutId(&body, id);
    PutLittle32(&body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) body.push_back(0);
  }
  Bytes file;
  PutId(&file, "RIFF");
  PutLittle32(&file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(std::min(bytes.size(), length));
  return bytes;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t length) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + length));
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An ID3v2.3 tag of `size` bytes of content (zeros), without audio after it.
Bytes Id3Tag(uint32_t size) {
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<uint8_t>(size >> shift & 0x7F));
  tag.resize(tag.size() + size, 0);
  return tag;
}

SongCheck Check(const Bytes& bytes, SongFormat* format) {
  return core::RecogniseSongBytes(bytes.data(), bytes.size(), format);
}

struct RecognisedCase {
  const char* name;
  Bytes (*song)();
  SongFormat format;
};

const RecognisedCase kRecognised[] = {
    {"StandardMidiFile", MidiSong, SongFormat::kMidi},
    {"RiffMidi", [] { return Riff("RMID", {{"data", MidiSong()}}); }, SongFormat::kMidi},
    {"RiffMidiWithAnInfoListFirst",
     [] {
       Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 0, 0};
       return Riff("RMID", {{"LIST", info}, {"data", MidiSong()}});
     },
     SongFormat::kMidi},
    {"PcmWav", [] { return Song("tone.wav"); }, SongFormat::kWav},
    {"ALawWavWithAFactChunk", [] { return Song("alaw.wav"); }, SongFormat::kWav},
    {"Mp3StartingWithAFrame", [] { return Song("tone.mp3"); }, SongFormat::kMp3},
    {"Mp3WithAnId3v2Tag", [] { return Song("tagged.mp3"); }, SongFormat::kMp3},
    {"Mpeg2Mp3", [] { return Song("low.mp3"); }, SongFormat::kMp3},
    {"Mp3WithZerosAfterItsTag", [] { return Joined(Joined(Id3Tag(20), Bytes(300, 0)), Song("tone.mp3")); },
     SongFormat::kMp3},
    // One whole frame and nothing after it: nothing to compare a second with.
    {"Mp3OfOneFrame", [] { return Cut(Song("tone.mp3"), 208); }, SongFormat::kMp3},
};

class Recognised : public testing::TestWithParam<RecognisedCase> {};

TEST_P(Recognised, AsTheFormatItIs) {
  Bytes song = GetParam().song();
  SongFormat format = SongFormat::kMidi;
  ASSERT_EQ(Check(song, &format), SongCheck::kRecognised);
  EXPECT_STREQ(core::SongFormatName(format), core::SongFormatName(GetParam().format));
}

INSTANTIATE_TEST_SUITE_P(Songs, Recognised, testing::ValuesIn(kRecognised),
                         [](const testing::TestParamInfo<RecognisedCase>& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  Bytes (*file)();
};

const RefusedCase kRefused[] = {
    {"Empty", [] { return Bytes(); }},
    {"Text", [] { return Text("Just some notes about the show.\n"); }},
    {"TextThatStartsLikeAMidiFile", [] { return Text("MThd is how a MIDI file starts.\n"); }},
    {"PngPicture", [] { return ReadFile(kSourceDir + "/docs/icon-slots.png"); }},
    {"OggVorbis", [] { return Song("tone.ogg"); }},
    {"Flac", [] { return Song("tone.flac"); }},
    {"Aiff", [] { return Song("tone.aiff"); }},
    // AAC in ADTS frames carries the MPEG sync, but layer bits of 0.
    {"AacAfterAnId3Tag", [] { return Joined(Id3Tag(0), {0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC, 0, 0, 0}); }},
    {"MidiHeaderCut", [] { return Cut(MidiSong(), 13); }},
    {"MidiWithoutItsFirstTrack", [] { return Cut(MidiSong(), 17); }},
    {"MidiHeaderOfNoTracks", [] { Bytes b = MidiSong(); b[10] = b[11] = 0; return b; }},
    {"RiffHeaderOnly", [] { return Cut(Song("tone.wav"), 12); }},
    {"WavCutInItsFormatChunk", [] { return Cut(Song("tone.wav"), 30); }},
    {"WavWithoutDataChunk", [] { return Riff("WAVE", {{"fmt ", Slice(Song("tone.wav"), 20, 16)}}); }},
    {"WavOfNoChannels", [] { Bytes b = Song("tone.wav"); b[22] = b[23] = 0; return b; }},
    {"RiffMidiWithoutAMidiFile", [] { return Riff("RMID", {{"data", Song("tone.wav")}}); }},
    {"Id3TagOnly", [] { return Cut(Song("tagged.mp3"), 10 + 0x7D); }},
    {"Id3HeaderCut", [] { return Cut(Song("tagged.mp3"), 9); }},
    {"Mp3FrameHeaderCut", [] { return Cut(Song("tone.mp3"), 3); }},
    {"Mp3CutInItsFirstFrame", [] { return Cut(Song("tone.mp3"), 100); }},
    // A lone frame header followed by anything else is chance, not a song.
    {"Mp3FrameHeaderThenText", [] { return Joined(Cut(Song("tone.mp3"), 4), Text(std::string(400, 'x'))); }},
    {"Mp3OfLayerII", [] { Bytes b = Song("tone.mp3"); b[1] = 0xFD; return b; }},
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WhateverItIsCalled) {
  Bytes file = GetParam().file();
  SongFormat format = SongFormat::kWav;
  EXPECT_EQ(Check(file, &format), SongCheck::kNotASong);
  EXPECT_EQ(format, SongFormat::kWav) << "left unchanged";
}

INSTANTIATE_TEST_SUITE_P(Files, Refused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---- Budget: a few small reads, whatever the file claims ---------------------

struct CountingFile {
  const Bytes* bytes;
  size_t bytesRead;
  int reads;
  bool fail;
};

bool CountingRead(void* context, uint64_t offset, uint8_t* out, size_t count) {
  auto* file = static_cast<CountingFile*>(context);
  if (file->fail) return false;
  ++file->reads;
  file->bytesRead += count;
  std::copy_n(file->bytes->begin() + static_cast<ptrdiff_t>(offset), count, out);
  return true;
}

SongCheck CheckCounting(const Bytes& bytes, CountingFile* counter) {
  *counter = {&bytes, 0, 0, counter->fail};
  core::SongSource source = {bytes.size(), CountingRead, counter};
  SongFormat format;
  return core::RecogniseSong(source, &format);
}

TEST(SongBudget, ReadsAFewKiBAtMostOfAnyFile) {
  Bytes longWav = Song("tone.wav");
  longWav.resize(8 << 20, 0x55);
  Bytes manyChunks;
  for (int i = 0; i < 1000; ++i) manyChunks.insert(manyChunks.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
  const struct {
    const char* name;
    Bytes file;
    SongCheck expected;
  } kCases[] = {
      {"a long WAV", longWav, SongCheck::kRecognised},
      {"an MP3 with a tag", Song("tagged.mp3"), SongCheck::kRecognised},
      {"a tag that claims 256 MiB", Joined(Cut(Id3Tag(0), 6), {0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB}),
       SongCheck::kNotASong},
      {"a RIFF file of a thousand empty chunks before its format",
       Joined(Riff("WAVE", {}), Joined(manyChunks, Song("tone.wav"))), SongCheck::kNotASong},
      {"a MIDI header that claims a 4 GiB chunk", Joined(Cut(MidiSong(), 4), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}),
       SongCheck::kNotASong},
  };
  for (const auto& c : kCases) {
    CountingFile counter = {};
    EXPECT_EQ(CheckCounting(c.file, &counter), c.expected) << c.name;
    EXPECT_LE(counter.bytesRead, 5000u) << c.name;
    EXPECT_LE(counter.reads, 70) << c.name;
  }
}

TEST(SongBudget, AFailedReadIsNoVerdictOnTheFile) {
  Bytes song = Song("tone.wav");
  CountingFile counter = {};
  counter.fail = true;
  EXPECT_EQ(CheckCounting(song, &counter), SongCheck::kReadFailed);
}

// ---- Names ------------------------------------------------------------------

TEST(SongFormatTexts, TheRefusalAndTheFilePatternsNameEveryFormat) {
  const struct {
    SongFormat format;
    const char* pattern;
  } kPatterns[] = {{SongFormat::kMidi, "*.mid"}, {SongFormat::kWav, "*.wav"}, {SongFormat::kMp3, "*.mp3"}};
  for (const auto& c : kPatterns) {
    EXPECT_NE(std::string(core::kNotASong).find(core::SongFormatName(c.format)), std::string::npos);
    EXPECT_NE(std::string(core::kSongFilePatterns).find(c.pattern), std::string::npos);
  }
}

}  // namespace
