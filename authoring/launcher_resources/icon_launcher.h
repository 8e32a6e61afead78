// The launcher's icon group `MAINICON`: reading it, and giving it another
// picture in place. Every image keeps its size, bit depth and byte count,
// and nothing outside the images' bytes changes, so the launcher image keeps
// its exact length and with it the package offset.
//
// Portable and free of packtool's command line, so that every program that
// packages presentations can use it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "icon_group.h"

namespace launcher_resources {

constexpr char kMainIconName[] = "MAINICON";
// Icon files hold a few hundred KiB at most; this bounds what is read.
constexpr uint64_t kLargestIconFile = 64ull << 20;

// One image of the group as its bitmap states it, and where its bytes lie.
struct IconSlot {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  uint64_t fileOffset = 0;
  uint32_t size = 0;
};

struct LauncherIcon {
  std::vector<GroupEntry> entries;  // the group directory, in order
  std::vector<IconSlot> slots;      // one per entry
};

// Errors are one line naming the launcher as `name`.
bool ReadLauncherIcon(const uint8_t* image, size_t size, const std::string& name, LauncherIcon* icon,
                      std::string* error);

// Rewrites every image of `launcher`'s MAINICON group with the picture of
// `iconFile` (an .ico file, a PNG file, or a program or DLL whose first icon
// group is taken; named `iconName` in errors). On failure `launcher` is left
// as it was and `error` holds one line.
bool SetLauncherIcon(std::vector<uint8_t>* launcher, const std::string& launcherName,
                     const std::vector<uint8_t>& iconFile, const std::string& iconName, std::string* error);

// Gives `launcher` the picture the launcher image `from` wears: an image of
// the same size, depth and byte count in both is copied as it is, every
// other one is drawn from `from`'s images as SetLauncherIcon would.
bool CarryPicture(std::vector<uint8_t>* launcher, const std::string& launcherName, const uint8_t* from,
                  size_t fromSize, const std::string& fromName, std::string* error);

// Whether two launcher images of the same build hold the same picture: the
// same bytes in every image of `icon`.
bool SamePicture(const uint8_t* a, const uint8_t* b, const LauncherIcon& icon);

// Whether `a` and `b` (both `size` bytes) are the same launcher apart from
// the pictures in the images of `icon`.
bool SameApartFromPicture(const uint8_t* a, const uint8_t* b, size_t size, const LauncherIcon& icon);

}  // namespace launcher_resources
