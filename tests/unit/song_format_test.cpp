// Songs told by their content: the files real encoders write, and what the
// system's devices play, are taken as the format they are; anything else,
// and what the devices refuse or play nothing of, is refused whatever its
// name; and no file makes the check read more than about 70 KiB.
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

// A missing fixture reads as no bytes: a failure, not a read past the end.
Bytes Slice(const Bytes& bytes, size_t from, size_t length) {
  if (from > bytes.size() || length > bytes.size() - from) {
    ADD_FAILURE() << "a slice of " << length << " bytes at " << from << " of " << bytes.size();
    return {};
  }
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

// The format and data chunks of the PCM song, to put together anew.
Bytes WavFormat() { return Slice(Song("tone.wav"), 20, 16); }
Bytes WavData() {
  Bytes wav = Song("tone.wav");
  return Slice(wav, 44, wav.size() - 44);
}

Bytes WavOfFormatTag(uint16_t tag) {
  Bytes format = WavFormat();
  format[0] = static_cast<uint8_t>(tag);
  format[1] = static_cast<uint8_t>(tag >> 8);
  return Riff("WAVE", {{"fmt ", format}, {"data", WavData()}});
}

// A MIDI file of format 0 whose one track holds `track`.
Bytes MidiOfOneTrack(const Bytes& track) {
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(track.size() >> shift));
  return Joined(file, track);
}

// The MPEG-1 song with every frame header made Layer II: an MP2 file.
Bytes AsLayer2(Bytes mp3) {
  static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  for (size_t at = 0; at + 4 <= mp3.size() && mp3[at] == 0xFF;) {
    size_t length = 144 * 1000 * kKbps[mp3[at + 2] >> 4] / 44100 + (mp3[at + 2] >> 1 & 1);
    mp3[at + 1] = 0xFD;
    at += length;
  }
  return mp3;
}

// Bytes that are no song, with a frame header planted here and there.
Bytes NoiseWithStraySyncWords() {
  Bytes noise(48 * 1024);
  uint32_t state = 12345;
  for (uint8_t& b : noise) {
    state = state * 1103515245 + 12345;
    b = static_cast<uint8_t>(state >> 16);
  }
  Bytes header = Cut(Song("tone.mp3"), 4);
  for (size_t at = 1000; at + 4 < noise.size(); at += 7919) std::copy(header.begin(), header.end(), noise.begin() + at);
  return noise;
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
    // Files no one here wrote, from Debian packages, and what encoders
    // write with a large cover picture or at a variable bit rate.
    {"AlsaTestSound", [] { return Song("alsa-front-center.wav"); }, SongFormat::kWav},
    {"GameMusic", [] { return Song("game-music.mid"); }, SongFormat::kMidi},
    {"VbrMp3", [] { return Song("vbr.mp3"); }, SongFormat::kMp3},
    {"Mp3WithALargeCoverPicture", [] { return Song("cover.mp3"); }, SongFormat::kMp3},
    // What the devices play although it is unusual, as they do.
    {"Mp3WithZerosBeforeItsFirstFrame", [] { return Joined(Bytes(5, 0), Song("tone.mp3")); }, SongFormat::kMp3},
    {"Mp3WithTwoId3v2Tags", [] { return Joined(Id3Tag(20), Song("tagged.mp3")); }, SongFormat::kMp3},
    {"Mp3CutFromAStream", [] { Bytes b = Song("tone.mp3"); return Slice(b, 100, b.size() - 100); },
     SongFormat::kMp3},
    {"Mp3AfterAlmost64KiBOfOtherBytes", [] { return Joined(Bytes(60 * 1024, 0x20), Song("tone.mp3")); },
     SongFormat::kMp3},
    {"WavWithItsDataPastThe64thChunk",
     [] {
       std::vector<std::pair<const char*, Bytes>> chunks = {{"fmt ", WavFormat()}};
       for (int i = 0; i < 64; ++i) chunks.push_back({"junk", Bytes(2, 0)});
       chunks.push_back({"data", WavData()});
       return Riff("WAVE", chunks);
     },
     SongFormat::kWav},
    {"WavOfIeeeFloat", [] { return WavOfFormatTag(3); }, SongFormat::kWav},
    {"WavOfTheExtensibleFormat", [] { return WavOfFormatTag(0xFFFE); }, SongFormat::kWav},
    // A stream's WAV whose writer never went back to fill in the length.
    {"WavWhoseDataClaims4GiBAndHoldsSound",
     [] {
       Bytes wav = Song("tone.wav");
       for (int i = 40; i < 44; ++i) wav[i] = 0xFF;
       return wav;
     },
     SongFormat::kWav},
    {"MidiWhoseFirstTrackIsEmpty",
     [] {
       Bytes song = MidiSong();
       Bytes twoTracks = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
       return Joined(twoTracks, Slice(song, 14, song.size() - 14));
     },
     SongFormat::kMidi},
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
    {"Mp2", [] { return AsLayer2(Song("tone.mp3")); }},
    {"NoiseWithStraySyncWords", NoiseWithStraySyncWords},
    {"Mp3AfterMoreThan64KiBOfOtherBytes", [] { return Joined(Bytes(64 * 1024 + 1, 0x20), Song("tone.mp3")); }},
    // What the devices refuse (error 296) or open and then play nothing of,
    // never telling that the play has ended.
    {"WavWithItsDataBeforeItsFormat", [] { return Riff("WAVE", {{"data", WavData()}, {"fmt ", WavFormat()}}); }},
    {"WavOfAnUnknownFormatTag", [] { return WavOfFormatTag(0x1234); }},
    {"WavWhoseDataClaims4GiBAndHoldsNothing",
     [] { return Joined(Riff("WAVE", {{"fmt ", WavFormat()}}), {'d', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF}); }},
    {"WavOfAnEmptyDataChunk", [] { return Riff("WAVE", {{"fmt ", WavFormat()}, {"data", {}}}); }},
    {"WavOfLessThanOneBlock", [] { return Riff("WAVE", {{"fmt ", WavFormat()}, {"data", {0}}}); }},
    {"MidiWhoseOnlyTrackIsEmpty", [] { return MidiOfOneTrack({}); }},
    {"MidiWhoseOnlyTrackHoldsItsEndMarkAlone", [] { return MidiOfOneTrack({0, 0xFF, 0x2F, 0}); }},
    // An encoder's first frame holds its own data, no sound.
    {"Mp3OfOneFrame", [] { return Cut(Song("tone.mp3"), 208); }},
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
      {"noise in which frames are looked for", NoiseWithStraySyncWords(), SongCheck::kNotASong},
      {"a MIDI header that claims a 4 GiB chunk", Joined(Cut(MidiSong(), 4), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 96}),
       SongCheck::kNotASong},
  };
  for (const auto& c : kCases) {
    CountingFile counter = {};
    EXPECT_EQ(CheckCounting(c.file, &counter), c.expected) << c.name;
    // The 64 KiB in which MPEG frames are looked for, a few hundred chunk
    // headers, and a few reads for every possible frame on the way.
    EXPECT_LE(counter.bytesRead, 72u * 1024) << c.name;
    EXPECT_LE(counter.reads, 400) << c.name;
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
