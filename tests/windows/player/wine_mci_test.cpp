// Wine's own MCI, without the test stand-in: a song that packtool
// recognises opens with the device type of the player variant it gets (as
// the player opens it: type and element by name), and the device reports the
// song's own length, so it has read the file. MP3 songs open through the
// 32-bit GStreamer plugins that the set-up installs.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "player_fixture.h"
#include "smf_writer.h"
#include "song_format.h"

namespace player_test {
namespace {

std::string MidiSong() {
  std::vector<uint8_t> bytes = midiwrite::WriteSong(midiwrite::TestSong());
  return std::string(bytes.begin(), bytes.end());
}

struct SongCase {
  const char* name;
  const char* encoded;   // a song from the encoders; empty: the MIDI song
  double seconds;        // 0: the MIDI song's own length; < 0: not known, only that it has one
  double tolerance;      // of the length, in seconds
};

// The encoders wrote half a second or a second; an MP3 adds its encoder's
// delay and padding. ALSA's test sound lasts 1.428 s; the game's music has
// no length written down anywhere.
const SongCase kSongCases[] = {
    {"Midi", "", 0, 0.02},
    {"AlsaTestSound", "alsa-front-center.wav", 1.428, 0.002},
    {"GameMusic", "game-music.mid", -1, 0},
    {"VbrMp3", "vbr.mp3", 1, 0.08},
    {"Mp3WithALargeCoverPicture", "cover.mp3", 1, 0.08},
    {"PcmWav", "tone.wav", 0.5, 0.002},
    {"ALawWav", "alaw.wav", 0.5, 0.002},
    {"Mp3", "tone.mp3", 0.5, 0.08},
    {"TaggedMp3", "tagged.mp3", 0.5, 0.08},
    {"Mpeg2Mp3", "low.mp3", 0.5, 0.08},
};

class WineMci : public testing::TestWithParam<SongCase> {};

TEST_P(WineMci, OpensTheSongWithItsVariantsDeviceAndReadsItsLength) {
  const SongCase& c = GetParam();
  std::string song = *c.encoded == '\0' ? MidiSong() : EncodedSong(c.encoded);
  ASSERT_FALSE(song.empty()) << "no " << c.encoded << " from the encoders";
  core::SongFormat format;
  ASSERT_EQ(core::RecogniseSongBytes(reinterpret_cast<const uint8_t*>(song.data()), song.size(), &format),
            core::SongCheck::kRecognised);
  std::string folder = harness::ScratchDir(std::string("wine mci ") + c.name);
  std::string path = harness::Join(folder, "midi.mid");
  ASSERT_TRUE(harness::WriteFileBytes(path, song));

  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = core::MciDeviceType(format);
  open.lpstrElementName = path.c_str();
  MCIERROR result = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
  char text[256] = {};
  mciGetErrorStringA(result, text, sizeof text);
  ASSERT_EQ(result, 0u) << open.lpstrDeviceType << ": " << text;

  MCI_SET_PARMS set = {};
  set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_LENGTH;
  EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
  if (c.seconds < 0) {
    EXPECT_GT(status.dwReturn, 0u) << open.lpstrDeviceType;
  } else {
    double expected = c.seconds != 0 ? c.seconds : midiwrite::SongSeconds(midiwrite::TestSong());
    EXPECT_NEAR(status.dwReturn / 1000.0, expected, c.tolerance) << open.lpstrDeviceType;
  }
  mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Songs, WineMci, testing::ValuesIn(kSongCases),
                         [](const testing::TestParamInfo<SongCase>& info) { return info.param.name; });

}  // namespace
}  // namespace player_test
