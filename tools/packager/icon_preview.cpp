/*
 * Renders the icon preview by giving the chosen picture to a copy of the built-in launcher image,
 * as `packtool build --icon` would. It then reads that launcher's icon back and returns the raw
 * bytes of its deepest 32x32 image.
 */
#include "icon_preview.h"

#include "icon_launcher.h"

namespace packager {

bool RenderIconPreview(const std::string& iconPath, const packaging::BuiltInImages& images, core::Variant variant,
                       std::vector<uint8_t>* image, std::string* error) {
  // Any variant other than kNine uses the six image.
  const packaging::Image& builtIn = variant == core::Variant::kNine ? images.nine : images.six;
  std::vector<uint8_t> launcher(builtIn.bytes, builtIn.bytes + builtIn.size);
  std::string launcherName = packaging::BuiltInLauncherName(variant);
  // The copy is changed, never the built-in bytes; an empty path leaves the launcher's own
  // picture.
  if (!iconPath.empty() && !packaging::GiveIconFile(iconPath, launcherName, &launcher, error)) return false;
  launcher_resources::LauncherIcon icon;
  if (!launcher_resources::ReadLauncherIcon(launcher.data(), launcher.size(), launcherName, &icon, error)) return false;
  const launcher_resources::IconSlot* best = nullptr;
  for (const launcher_resources::IconSlot& slot : icon.slots) {
    if (slot.width != kPreviewSide || slot.height != kPreviewSide) continue;
    // A strictly greater bit count replaces the choice, so of two equally deep slots the first one
    // is kept.
    if (best == nullptr || slot.bitCount > best->bitCount) best = &slot;
  }
  if (best == nullptr) {
    *error = "the " + launcherName + " has no " + std::to_string(kPreviewSide) + "x" + std::to_string(kPreviewSide) +
             " icon image";
    return false;
  }
  // The slot's offset and size are taken as spans within `launcher`, the patched copy.
  image->assign(launcher.begin() + static_cast<ptrdiff_t>(best->fileOffset),
                launcher.begin() + static_cast<ptrdiff_t>(best->fileOffset + best->size));
  return true;
}

}  // namespace packager
