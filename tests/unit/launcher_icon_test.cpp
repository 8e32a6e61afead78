// The launcher's icon given another picture: each variant's images keep
// their shapes and byte counts, take the right source picture, and match the
// scaled source within the tolerance of their depth; bad pictures are
// refused with one line and leave the launcher as it was.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "hostile_inputs.h"
#include "icon_fixture.h"
#include "icon_launcher.h"
#include "icon_palette.h"
#include "icon_render.h"
#include "stb_image_resize.h"

namespace {

using namespace launcher_resources;
using icon_fixture::Bytes;

// The disc colour of the PNG source and of the large picture in the .ico source.
const icon_fixture::Colour kOrange = {255, 140, 0};
// The disc colour of the .ico source's 32x32 bitmap, told apart from orange by its strongest
// channel.
const icon_fixture::Colour kGreen = {40, 200, 60};

struct Shape {
  int side;
  int bitCount;
};

struct VariantCase {
  const char* name;
  const char* file;
  std::vector<Shape> shapes;
};

// Shapes are listed in the order the launcher's icon group holds its slots, and the test checks
// them index by index.
const VariantCase kVariants[] = {
    {"Six", "base-six.exe", {{16, 1}, {16, 4}, {16, 8}, {32, 1}, {32, 4}, {32, 8}}},
    {"Nine", "base-nine.exe", {{16, 4}, {16, 8}, {16, 32}, {32, 4}, {32, 8}, {32, 32}, {48, 4}, {48, 8}, {48, 32}}},
};

// WINDOWS_BIN_DIR is where the Windows build puts its programs; an empty result means the program
// was not built, and the tests using it skip.
Bytes WindowsProgram(const char* file) { return icon_fixture::ReadFile(std::string(WINDOWS_BIN_DIR) + "/" + file); }

// How far a slot may stray from the scaled source, by bit depth: for
// colour, the mean difference per channel over the pixels both show; for
// 1 bit, the share in percent of shown pixels that are not white where the
// source is in its lighter half and black where it is in its darker half
// (dithering near the edges accounts for most of them).
struct Tolerance {
  int bitCount;
  double allowed;
};
// 32-bit slots must match the scaled source exactly; each lower depth gets a looser bound.
const Tolerance kTolerances[] = {{32, 0.0}, {8, 3.0}, {4, 24.0}, {1, 12.0}};

// A bit count that is not in the table gets 0, so no difference is allowed for it.
double AllowedDifference(int bitCount) {
  for (const Tolerance& t : kTolerances) {
    if (t.bitCount == bitCount) return t.allowed;
  }
  return 0;
}

// A weighted luma of the RGB channels; alpha plays no part.
double Brightness(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Mask mismatches and the difference the tolerance table measures.
void CompareSlot(const Picture& slot, const Picture& expected, int bitCount, int* maskMismatches, double* difference) {
  *maskMismatches = 0;
  // The brightness range covers only expected pixels opaque enough to show. Its midpoint splits
  // lighter from darker for the 1-bit check: darkest 40 and lightest 200 split at 120.
  double darkest = 255;
  double lightest = 0;
  for (size_t i = 0; i < expected.rgba.size() / 4; ++i) {
    if (expected.rgba[4 * i + 3] < kMaskAlphaThreshold) continue;
    darkest = std::min(darkest, Brightness(&expected.rgba[4 * i]));
    lightest = std::max(lightest, Brightness(&expected.rgba[4 * i]));
  }
  double sum = 0;
  int wrongTone = 0;
  int opaque = 0;
  for (size_t i = 0; i < slot.rgba.size() / 4; ++i) {
    const uint8_t* s = &slot.rgba[4 * i];
    const uint8_t* e = &expected.rgba[4 * i];
    bool expectedOpaque = e[3] >= kMaskAlphaThreshold;
    // A 32-bit slot carries full alpha and must match exactly; lower depths have only a 1-bit
    // mask, so only shown against hidden is compared with the threshold.
    if (bitCount == 32 ? s[3] != e[3] : (s[3] != 0) != expectedOpaque) ++*maskMismatches;
    // Colour is measured only where both pictures show a pixel.
    if (!expectedOpaque || s[3] == 0) continue;
    ++opaque;
    for (int c = 0; c < 3; ++c) sum += std::abs(s[c] - e[c]);
    // A 1-bit pixel counts as white when its red is 255; a tone is wrong when that disagrees with
    // the expected pixel's side of the midpoint.
    wrongTone += (s[0] == 255) != (Brightness(e) >= (darkest + lightest) / 2);
  }
  // With no pixel shown by both, difference is 0. Otherwise, for 1 bit, 10 wrong tones out of 200
  // shown pixels give 5 percent, within the allowed 12.
  if (opaque == 0) *difference = 0;
  else if (bitCount == 1) *difference = 100.0 * wrongTone / opaque;
  else *difference = sum / (3.0 * opaque);
}

// file builds the source bytes anew on every call; discAt maps a slot's side to the disc colour
// that slot must show.
struct SourceCase {
  const char* name;
  Bytes (*file)();
  // The disc colour each slot side must show.
  icon_fixture::Colour (*discAt)(int side);
};

// A single 256-pixel picture, so every slot scales down from it.
Bytes PngSource() { return icon_fixture::PngFile(icon_fixture::Artwork(256, kOrange)); }
// A large PNG-stored picture and a 32x32 bitmap drawn in another colour: the
// 16- and 32-pixel slots must take the bitmap (the exact size, or the next
// larger), the 48-pixel slots the large picture.
Bytes IcoSource() {
  // Entry 1 is the large PNG-stored picture and entry 2 the green 32x32 bitmap.
  return icon_fixture::IcoFile({icon_fixture::PngFile(icon_fixture::Artwork(256, kOrange)),
                                icon_fixture::Dib32(icon_fixture::Artwork(32, kGreen))});
}

// For the .ico source, sides up to 32 must show green, from the bitmap, and larger sides orange.
const SourceCase kSources[] = {
    {"Png", PngSource, [](int) { return kOrange; }},
    {"IcoWithPngEntry", IcoSource, [](int side) { return side <= 32 ? kGreen : kOrange; }},
};

// Googletest prints each parameter by its name instead of dumping its bytes.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// Runs for every variant with every source: two times two cases.
class NewPicture : public testing::TestWithParam<std::tuple<VariantCase, SourceCase>> {};

// Gives case names such as SixPng and NineIcoWithPngEntry.
std::string CaseName(const testing::TestParamInfo<std::tuple<VariantCase, SourceCase>>& info) {
  return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

// Index of the largest channel, ties going to the earlier one: orange (255, 140, 0) gives 0, green
// (40, 200, 60) gives 1.
int Strongest(const uint8_t* p) { return p[0] >= p[1] && p[0] >= p[2] ? 0 : p[1] >= p[2] ? 1 : 2; }
int Strongest(icon_fixture::Colour c) {
  uint8_t p[3] = {c.r, c.g, c.b};
  return Strongest(p);
}

TEST_P(NewPicture, EverySlotKeepsItsShapeAndShowsTheScaledSource) {
  const VariantCase& variant = std::get<0>(GetParam());
  const SourceCase& source = std::get<1>(GetParam());
  Bytes original = WindowsProgram(variant.file);
  if (original.empty()) GTEST_SKIP() << "the Windows build has not made " << variant.file;
  Bytes iconFile = source.file();
  Bytes launcher = original;
  std::string error;
  // The new icon is written in place into the copy; original stays for comparison.
  ASSERT_TRUE(SetLauncherIcon(&launcher, variant.file, iconFile, "picture", &error)) << error;

  // The edit must not change the image's length.
  ASSERT_EQ(launcher.size(), original.size());
  LauncherIcon before;
  LauncherIcon after;
  ASSERT_TRUE(ReadLauncherIcon(original.data(), original.size(), "before", &before, &error)) << error;
  ASSERT_TRUE(ReadLauncherIcon(launcher.data(), launcher.size(), "after", &after, &error)) << error;
  // Every byte outside the icon pictures must be unchanged, and the pictures themselves must have
  // changed.
  EXPECT_TRUE(SameApartFromPicture(original.data(), launcher.data(), launcher.size(), before));
  EXPECT_FALSE(SamePicture(original.data(), launcher.data(), before));

  std::vector<Picture> sources;
  ASSERT_TRUE(DecodeIconSource(iconFile.data(), iconFile.size(), "picture", &sources, &error)) << error;
  ASSERT_EQ(after.slots.size(), variant.shapes.size());
  for (size_t i = 0; i < after.slots.size(); ++i) {
    const IconSlot& slot = after.slots[i];
    SCOPED_TRACE(std::to_string(slot.width) + "x" + std::to_string(slot.height) + "x" + std::to_string(slot.bitCount));
    EXPECT_EQ(slot.width, variant.shapes[i].side);
    EXPECT_EQ(slot.height, variant.shapes[i].side);
    EXPECT_EQ(slot.bitCount, variant.shapes[i].bitCount);
    // Each slot keeps its offset and byte count; only the bytes inside it are rewritten.
    EXPECT_EQ(slot.fileOffset, before.slots[i].fileOffset);
    EXPECT_EQ(slot.size, before.slots[i].size);

    Picture shown;
    ASSERT_TRUE(DecodeIconImage(launcher.data() + slot.fileOffset, slot.size, &shown, &error)) << error;
    // The expected picture is scaled from the same decoded sources the edit had, at the slot's own
    // size.
    Picture expected = ScaleForSlot(sources, slot.width, slot.height);
    int maskMismatches = 0;
    double difference = 0;
    CompareSlot(shown, expected, slot.bitCount, &maskMismatches, &difference);
    EXPECT_EQ(maskMismatches, 0);
    EXPECT_LE(difference, AllowedDifference(slot.bitCount));

    // The top-left corner lies outside the disc (distance about 0.7 against radius 0.45), so it
    // must be transparent at every depth.
    EXPECT_EQ(shown.rgba[3], 0) << "the corner is transparent";
    // A 1-bit slot has no colour to test for disc or square.
    if (slot.bitCount == 1) continue;
    // Inside the disc, above the square: the disc's colour of the right source.
    const uint8_t* disc = &shown.rgba[4 * ((slot.height * 3 / 20) * slot.width + slot.width / 2)];
    EXPECT_EQ(Strongest(disc), Strongest(source.discAt(slot.width)));
    // The centre pixel lies in the square, whose blue of 210 outweighs its 20 and 60.
    const uint8_t* middle = &shown.rgba[4 * ((slot.height / 2) * slot.width + slot.width / 2)];
    EXPECT_EQ(Strongest(middle), 2) << "the square is blue";
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, NewPicture,
                         testing::Combine(testing::ValuesIn(kVariants), testing::ValuesIn(kSources)), CaseName);

// A Windows program given as the picture hands over its first icon group: the nine-slot launcher
// yields nine pictures.
TEST(NewPicture, AProgramGivesItsFirstIconGroup) {
  Bytes six = WindowsProgram("base-six.exe");
  Bytes nine = WindowsProgram("base-nine.exe");
  if (six.empty() || nine.empty()) GTEST_SKIP() << "the Windows build has not made the launchers";
  std::vector<Picture> pictures;
  std::string error;
  ASSERT_TRUE(DecodeIconSource(nine.data(), nine.size(), "base-nine.exe", &pictures, &error)) << error;
  EXPECT_EQ(pictures.size(), 9u);
  Bytes launcher = six;
  ASSERT_TRUE(SetLauncherIcon(&launcher, "base-six.exe", nine, "base-nine.exe", &error)) << error;
  // The launchers wear the same artwork: the 16x16 8-bit slot, taken from the
  // nine-icon variant's 16x16 32-bit image, stays close to the original.
  LauncherIcon icon;
  ASSERT_TRUE(ReadLauncherIcon(launcher.data(), launcher.size(), "six", &icon, &error)) << error;
  Picture before;
  Picture after;
  // Slot 2 is the 16x16 8-bit slot of the six-slot variant, in kVariants' order.
  const IconSlot& slot = icon.slots[2];
  ASSERT_EQ(slot.bitCount, 8);
  ASSERT_TRUE(DecodeIconImage(six.data() + slot.fileOffset, slot.size, &before, &error));
  ASSERT_TRUE(DecodeIconImage(launcher.data() + slot.fileOffset, slot.size, &after, &error));
  int maskMismatches = 0;
  double difference = 0;
  CompareSlot(after, before, 8, &maskMismatches, &difference);
  // The bounds are looser because the comparison is against the built launcher's own 8-bit image,
  // not against a scaled source.
  EXPECT_LE(maskMismatches, 8);
  EXPECT_LE(difference, 12.0);
}

// chosen is the index into sources that ChooseSource must return for a slot of side slotSide.
struct ChoiceCase {
  const char* name;
  std::vector<Shape> sources;
  int slotSide;
  size_t chosen;
};

// For a 48-pixel slot with 256, 16 and 64 present, 64 is the next larger, at index 2; with only
// 16, 24 and 20, the largest, 24 at index 1, is taken.
const ChoiceCase kChoices[] = {
    {"ExactSize", {{16, 32}, {32, 32}, {48, 32}}, 32, 1},
    {"DeepestOfTheExactSize", {{32, 4}, {32, 32}, {32, 8}}, 32, 1},
    {"NextLargerWhenNoExact", {{256, 32}, {16, 32}, {64, 32}}, 48, 2},
    {"LargestWhenAllSmaller", {{16, 32}, {24, 32}, {20, 32}}, 48, 1},
    {"ExactBeatsDeeperLarger", {{256, 32}, {16, 4}}, 16, 1},
};

// The pictures carry only sizes and bit counts, no pixels, so the choice rests on those alone.
TEST(ChooseSource, TakesExactElseNextLargerElseLargest) {
  for (const ChoiceCase& c : kChoices) {
    std::vector<Picture> pictures;
    for (const Shape& s : c.sources) {
      Picture p;
      p.width = p.height = s.side;
      p.bitCount = s.bitCount;
      pictures.push_back(p);
    }
    EXPECT_EQ(ChooseSource(pictures, c.slotSide), c.chosen) << c.name;
  }
}

// A 64x32 opaque white picture fits a 16x16 slot as a 16x8 band centred in rows 4 to 11, so rows 0
// and 15 stay clear and row 8 is opaque to both edges.
TEST(ScaleForSlot, CentresAPictureOfAnotherShape) {
  Picture wide;
  wide.width = 64;
  wide.height = 32;
  wide.rgba.assign(64 * 32 * 4, 255);
  Picture slot = ScaleForSlot({wide}, 16, 16);
  auto alphaAt = [&](int x, int y) { return slot.rgba[4 * (y * 16 + x) + 3]; };
  EXPECT_EQ(alphaAt(8, 0), 0) << "above the picture";
  EXPECT_EQ(alphaAt(8, 15), 0) << "below the picture";
  EXPECT_EQ(alphaAt(0, 8), 255);
  EXPECT_EQ(alphaAt(15, 8), 255);
}

// A large source is scaled from halved copies of itself; each slot looks as
// if scaled from the source directly.
TEST(ScaleForSlot, ALargeSourceLooksTheSameThroughItsHalvedCopies) {
  // Hard edges and transparency, where the two ways could differ most.
  std::vector<Picture> pictures(1);
  // The side lies beyond kLargeSourceSide, so the picture counts as large and reaches the
  // halved-copy path.
  Picture& large = pictures[0];
  large.width = large.height = kLargeSourceSide + 100;
  large.rgba.resize(4ull * large.width * large.height);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      // A hard-edged opaque disc of radius 0.4 of the side, with red and blue ramps across the
      // picture; outside the disc everything is transparent.
      bool inDisc = std::hypot(x - large.width / 2.0, y - large.height / 2.0) < large.width * 0.4;
      uint8_t* p = &large.rgba[4 * (size_t(y) * large.width + x)];
      p[0] = uint8_t(x * 255 / large.width);
      p[1] = inDisc ? 220 : 20;
      p[2] = uint8_t(y * 255 / large.height);
      p[3] = inDisc ? 255 : 0;
    }
  }
  // One SlotSources serves all three sides, so any halved copies are made once and reused.
  SlotSources sources(pictures);
  for (int side : {16, 48, 256}) {
    Picture halved = sources.ScaleForSlot(side, side);
    std::vector<uint8_t> direct(4ull * side * side);
    // The direct reference: the whole source resized at once with 4 channels, alpha in channel 3,
    // clamped edges, in sRGB.
    stbir_resize_uint8_generic(large.rgba.data(), large.width, large.height, 0, direct.data(), side, side, 0, 4, 3, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr);
    // Colours count where they show, weighted by their alpha.
    double difference = 0;
    double weight = 0;
    for (size_t i = 0; i < direct.size(); i += 4) {
      double alpha = direct[i + 3] / 255.0;
      // Colour differences are weighted by the reference alpha, and the alpha difference counts
      // three times at full weight. Weight sums the largest weight each pixel can have, so the
      // result is a mean in levels of 0 to 255; a transparent pixel adds only its alpha term over
      // a weight of 3.
      for (int c = 0; c < 3; ++c) difference += alpha * std::abs(int(direct[i + c]) - int(halved.rgba[i + c]));
      difference += 3 * std::abs(int(direct[i + 3]) - int(halved.rgba[i + 3]));
      weight += 3 * alpha + 3;
    }
    EXPECT_LT(difference / weight, 1.0) << side;
  }
}

// stb_image is given the chunks without the empty IDAT ones, read from the
// file as it goes: a picture split across IDAT chunks, with empty ones
// around them, is the same picture.
TEST(PngChunks, SplitAndEmptyIdatChunksGiveTheSamePicture) {
  // Each raw PNG scanline is a filter byte of 0 followed by the row's RGBA bytes.
  Picture art = icon_fixture::Artwork(24, kGreen);
  Bytes raw;
  for (int y = 0; y < art.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), art.rgba.begin() + 4 * y * art.width, art.rgba.begin() + 4 * (y + 1) * art.width);
  }
  // hostile::ZlibStored packs the scanlines into zlib data, which hostile::Png places in IDAT
  // chunks.
  Bytes zlib = hostile::ZlibStored(raw);
  hostile::PngShape split;
  split.emptyIdatFirst = true;
  split.emptyIdatBetween = true;
  split.idatChunks = 5;
  // The same zlib data goes once in one IDAT chunk and once across five, with empty chunks first
  // and between; both must decode to exactly the drawn pixels.
  for (const Bytes& png : {hostile::Png(24, 24, zlib), hostile::Png(24, 24, zlib, split)}) {
    std::vector<Picture> pictures;
    std::string error;
    ASSERT_TRUE(DecodeIconSource(png.data(), png.size(), "split.png", &pictures, &error)) << error;
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0].rgba == art.rgba);
  }
}

// The bytes arrive by value, so the caller's copy stays intact.
Bytes WithByte(Bytes bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes Cut(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// A PNG whose header claims a width of 0; its checksum is left wrong, as the
// size is looked at first.
Bytes ZeroWidthPng() {
  Bytes png = PngSource();
  // Bytes 16 to 19 are the IHDR width: after the 8-byte signature come the chunk's 4-byte length
  // and 4-byte type. The height stays 256, hence 0x256 in the expected message.
  for (int i = 16; i < 20; ++i) png[i] = 0;
  return png;
}

// message is matched as the start of the error only, so details after it may vary.
struct BadInput {
  const char* name;
  Bytes bytes;
  const char* message;
};

TEST(BadPicture, IsRefusedWithOneLineAndTheLauncherStaysAsItWas) {
  Bytes png = PngSource();
  Bytes ico = IcoSource();
  Bytes player = WindowsProgram("midi.exe");
  std::vector<BadInput> cases = {
      {"Empty", {}, "'bad' is empty"},
      {"Text", {'h', 'e', 'l', 'l', 'o'}, "'bad' is no .ico file, PNG picture or Windows program"},
      {"TruncatedPng", Cut(png, png.size() / 2), "'bad' is no usable PNG picture: damaged PNG data ("},
      {"CorruptPng", WithByte(png, 40, png[40] ^ 0xFF), "'bad' is no usable PNG picture: damaged PNG data ("},
      {"ZeroSizePng", ZeroWidthPng(), "'bad' is no usable PNG picture: a picture of 0x256 pixels has none"},
      {"IcoWithoutPictures", icon_fixture::IcoFile({}), "'bad' is an icon file without pictures"},
      {"IcoDirectoryCut", Cut(ico, 20), "'bad' is a damaged icon file: its directory runs past the end"},
      {"IcoPictureCut", Cut(ico, ico.size() - 100),
       "'bad' is a damaged icon file: picture 2: it runs past the end of the file"},
      {"IcoPictureZeroSize", icon_fixture::IcoFile({icon_fixture::Dib32(icon_fixture::Artwork(0, kOrange))}),
       "'bad' is a damaged icon file: picture 1: a picture of 0x0 pixels has none"},
      {"ProgramCut", Bytes{'M', 'Z', 0, 0}, "'bad' is a damaged Windows program: no MZ header"},
  };
  // midi.exe is used only when it was built.
  if (!player.empty()) cases.push_back({"ProgramWithoutIcons", player, "'bad' is a Windows program without icons"});
  Bytes launcher = WindowsProgram("base-six.exe");
  // With no built launcher, the edit is tried on a bare MZ; every expected message is about the
  // picture, so the picture is judged before the launcher.
  if (launcher.empty()) launcher = {'M', 'Z'};
  for (const BadInput& c : cases) {
    Bytes untouched = launcher;
    std::string error;
    EXPECT_FALSE(SetLauncherIcon(&untouched, "base-six.exe", c.bytes, "bad", &error)) << c.name;
    // rfind at position 0 returns 0 only when the error starts with the expected message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    // The refusal must be one line: no newline anywhere in it.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    // A refused edit leaves the launcher byte for byte as it was.
    EXPECT_TRUE(untouched == launcher) << c.name;
  }
}

TEST(Palette, KeepsFewColoursExactlyAndBlackFirst) {
  // Three distinct colours and one duplicate; the palette is padded to the full 256 entries.
  std::vector<Rgb> colours = {{200, 10, 10}, {10, 200, 10}, {200, 10, 10}, {1, 2, 3}};
  std::vector<Rgb> palette = FitPalette(colours, 256);
  ASSERT_EQ(palette.size(), 256u);
  EXPECT_TRUE(palette[0] == kTransparentColour);
  // An error of 0 means every given colour appears exactly in the palette.
  EXPECT_EQ(PaletteError(palette, colours), 0u);
}

TEST(Palette, FitsAGradientAtLeastAsWellAsAnEvenGrid) {
  std::vector<Rgb> colours;
  // The grid starts with kTransparentColour and adds 15 * 17 evenly spaced colours, 256 in all,
  // the same count FitPalette is given.
  std::vector<Rgb> grid = {kTransparentColour};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) colours.push_back({static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128});
  }
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 17; ++x) grid.push_back({static_cast<uint8_t>(x * 15 + 7), static_cast<uint8_t>(y * 17 + 8), 128});
  }
  std::vector<Rgb> palette = FitPalette(colours, 256);
  EXPECT_LE(PaletteError(palette, colours), PaletteError(grid, colours));
}

// The standard table fits its own colours exactly, and three pastels must still fit exactly, so
// BestPalette is not bound to the standard table.
TEST(Palette, SixteenColoursPickTheStandardTableWhenItFitsBetter) {
  std::vector<Rgb> standardColours = StandardSixteenColours();
  EXPECT_EQ(PaletteError(BestPalette(standardColours, 16), standardColours), 0u);
  std::vector<Rgb> pastel = {{250, 200, 200}, {200, 250, 200}, {200, 200, 250}};
  EXPECT_EQ(PaletteError(BestPalette(pastel, 16), pastel), 0u);
}

TEST(Dithering, KeepsTheToneOfAGrey) {
  Picture grey;
  grey.width = grey.height = 16;
  grey.rgba.assign(16 * 16 * 4, 128);
  // Every fourth byte, from index 3, is an alpha byte, made fully opaque.
  for (size_t i = 3; i < grey.rgba.size(); i += 4) grey.rgba[i] = 255;
  Bytes launcher = WindowsProgram("base-six.exe");
  if (launcher.empty()) GTEST_SKIP() << "the Windows build has not made base-six.exe";
  LauncherIcon icon;
  std::string error;
  ASSERT_TRUE(ReadLauncherIcon(launcher.data(), launcher.size(), "six", &icon, &error)) << error;
  const IconSlot& mono = icon.slots[0];
  ASSERT_EQ(mono.bitCount, 1);
  // The grey is written into the launcher copy's 1-bit slot and then decoded back from there.
  ASSERT_TRUE(WriteIconBitmap(grey, launcher.data() + mono.fileOffset, mono.size, &error)) << error;
  Picture shown;
  ASSERT_TRUE(DecodeIconImage(launcher.data() + mono.fileOffset, mono.size, &shown, &error));
  int white = 0;
  for (size_t i = 0; i < shown.rgba.size(); i += 4) white += shown.rgba[i] == 255;
  // With dithering, 40 to 60 percent of the 256 pixels turn white: 102 to 153.
  EXPECT_GE(white, 256 * 4 / 10);
  EXPECT_LE(white, 256 * 6 / 10);
}

}  // namespace
