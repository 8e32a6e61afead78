// A packaged file whose launcher wears another picture, under Wine: it runs
// as before, and the icon the shell extracts from it has the new pixels.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>

#include <vector>

#include "e2e_fixture.h"
#include "harness.h"
#include "icon_fixture.h"
#include "icon_launcher.h"
#include "package_fixture.h"
#include "standin.h"

namespace {

using launcher_resources::Picture;

// Mean difference per channel between what the shell draws and an image of
// the group composed over the same white ground; Wine draws the image it
// picks exactly, so a few steps cover its alpha rounding.
constexpr double kSameImage = 4.0;
// The launcher's own picture and the new one lie far further apart.
constexpr double kOtherImage = 20.0;

// The icon drawn by the system on white, as RGB rows top-down.
std::vector<uint8_t> DrawnOnWhite(HICON icon, int side) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  memset(bits, 0xFF, 4u * side * side);
  DrawIconEx(dc, 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
  GdiFlush();
  std::vector<uint8_t> rgb;
  const uint8_t* bgrx = static_cast<const uint8_t*>(bits);
  for (int i = 0; i < side * side; ++i) rgb.insert(rgb.end(), {bgrx[4 * i + 2], bgrx[4 * i + 1], bgrx[4 * i]});
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return rgb;
}

double Difference(const std::vector<uint8_t>& drawn, const Picture& image) {
  double sum = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    int alpha = image.rgba[4 * (i / 3) + 3];
    int composed = (image.rgba[4 * (i / 3) + i % 3] * alpha + 255 * (255 - alpha) + 127) / 255;
    sum += abs(drawn[i] - composed);
  }
  return sum / drawn.size();
}

// The least difference to any image of that size in the launcher's group.
double NearestImage(const std::vector<uint8_t>& drawn, const std::string& file, int side) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
  launcher_resources::LauncherIcon icon;
  std::string error;
  EXPECT_TRUE(launcher_resources::ReadLauncherIcon(bytes, file.size(), "packaged", &icon, &error)) << error;
  double nearest = 1e9;
  for (const launcher_resources::IconSlot& slot : icon.slots) {
    Picture image;
    if (slot.width != side || !launcher_resources::DecodeIconImage(bytes + slot.fileOffset, slot.size, &image, &error)) {
      continue;
    }
    nearest = std::min(nearest, Difference(drawn, image));
  }
  return nearest;
}

class PackagedIcon : public PackagedRunTest, public ::testing::WithParamInterface<fixture::Variant> {};

TEST_P(PackagedIcon, RunsAsBeforeAndTheShellShowsTheNewPicture) {
  fixture::Package package = fixture::Presentation("Icon");
  package.variant = GetParam();
  std::string plain = fixture::Build(package);
  size_t offset = core::PackageOffset(GetParam());
  std::vector<uint8_t> launcher(plain.begin(), plain.begin() + offset);
  std::vector<uint8_t> icon = icon_fixture::PngFile(icon_fixture::Artwork(256, {230, 30, 30}));
  std::string error;
  ASSERT_TRUE(launcher_resources::SetLauncherIcon(&launcher, "launcher", icon, "icon.png", &error)) << error;
  ASSERT_EQ(launcher.size(), offset);
  std::string packaged = plain;
  packaged.replace(0, offset, reinterpret_cast<const char*>(launcher.data()), launcher.size());

  standin::SetBehaviour(workingDir_, {{"close_after_ms", "300"}});
  harness::RunResult run = RunBytes(packaged);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(run.timedOut);
  EXPECT_TRUE(run.boxes.empty());
  standin::Report report = standin::ReadReport(workingDir_, 1);
  ASSERT_TRUE(report.present) << "the projector was started";

  std::string path = harness::Join(scratch_, "iconic.exe");
  harness::WriteFileBytes(path, packaged);
  int largeSide = GetSystemMetrics(SM_CXICON);
  int smallSide = GetSystemMetrics(SM_CXSMICON);

  // What Explorer does: the first icon of the file, at both system sizes.
  HICON large = nullptr;
  HICON small = nullptr;
  ASSERT_EQ(ExtractIconExA(path.c_str(), 0, &large, &small, 1), 2u);
  std::vector<uint8_t> drawn = DrawnOnWhite(large, largeSide);
  EXPECT_LE(NearestImage(drawn, packaged, largeSide), kSameImage);
  EXPECT_GE(NearestImage(drawn, plain, largeSide), kOtherImage) << "the launcher's own picture is gone";
  // The small one Wine hands out here is not the 16x16 image drawn as it is
  // (it differs by about 20 steps from each), so it need only be nearer to
  // the new picture than to the launcher's own.
  drawn = DrawnOnWhite(small, smallSide);
  EXPECT_LT(NearestImage(drawn, packaged, smallSide), NearestImage(drawn, plain, smallSide));
  DestroyIcon(large);
  DestroyIcon(small);

  // What a program does that loads the icon group by name, at each size.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  for (int side : {smallSide, largeSide}) {
    SCOPED_TRACE(side);
    HICON loaded = static_cast<HICON>(LoadImageA(module, launcher_resources::kMainIconName, IMAGE_ICON, side, side, 0));
    ASSERT_NE(loaded, nullptr);
    drawn = DrawnOnWhite(loaded, side);
    EXPECT_LE(NearestImage(drawn, packaged, side), kSameImage);
    EXPECT_GE(NearestImage(drawn, plain, side), kOtherImage);
    DestroyIcon(loaded);
  }
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Variants, PackagedIcon, ::testing::Values(core::Variant::kSix, core::Variant::kNine),
                         [](const ::testing::TestParamInfo<fixture::Variant>& info) {
                           return std::string(info.param == core::Variant::kSix ? "Six" : "Nine");
                         });

}  // namespace
