/*
 * Exposes the launcher and player images linked into packtool as byte ranges, each bounded by a
 * start symbol and an end symbol.
 */
#include "embedded_images.h"

#include <stdint.h>

extern "C" {
// Each __asm__ name binds the declaration to the assembler symbol of that name, so the C++ names
// are free to differ from the symbols the build defines.
extern const uint8_t kSixImage[] __asm__("packtool_six_image");
extern const uint8_t kSixImageEnd[] __asm__("packtool_six_image_end");
extern const uint8_t kNineImage[] __asm__("packtool_nine_image");
extern const uint8_t kNineImageEnd[] __asm__("packtool_nine_image_end");
extern const uint8_t kMidiPlayerImage[] __asm__("packtool_midi_player_image");
extern const uint8_t kMidiPlayerImageEnd[] __asm__("packtool_midi_player_image_end");
extern const uint8_t kWavPlayerImage[] __asm__("packtool_wav_player_image");
extern const uint8_t kWavPlayerImageEnd[] __asm__("packtool_wav_player_image_end");
extern const uint8_t kMp3PlayerImage[] __asm__("packtool_mp3_player_image");
extern const uint8_t kMp3PlayerImageEnd[] __asm__("packtool_mp3_player_image_end");
}

namespace packaging {
namespace {

// The size is end minus start, taken through uintptr_t because the two symbols are distinct
// objects. Equal addresses give size 0, which marks an image the build did not have.
Image Frame(const uint8_t* start, const uint8_t* end) {
  Image image;
  image.bytes = start;
  image.size = static_cast<size_t>(reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start));
  return image;
}

}  // namespace

BuiltInImages EmbeddedImages() {
  BuiltInImages images;
  images.six = Frame(kSixImage, kSixImageEnd);
  images.nine = Frame(kNineImage, kNineImageEnd);
  images.player(core::SongFormat::kMidi) = Frame(kMidiPlayerImage, kMidiPlayerImageEnd);
  images.player(core::SongFormat::kWav) = Frame(kWavPlayerImage, kWavPlayerImageEnd);
  images.player(core::SongFormat::kMp3) = Frame(kMp3PlayerImage, kMp3PlayerImageEnd);
  return images;
}

}  // namespace packaging
