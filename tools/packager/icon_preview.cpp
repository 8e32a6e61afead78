#include "icon_preview.h"

#include "icon_launcher.h"

namespace packager {

bool RenderIconPreview(const std::string& iconPath, const packtool::BuiltInImages& images, packtool::Variant variant,
                       std::vector<uint8_t>* image, std::string* error) {
  const packtool::Image& builtIn = variant == packtool::Variant::kNine ? images.nine : images.six;
  std::vector<uint8_t> launcher(builtIn.bytes, builtIn.bytes + builtIn.size);
  std::string launcherName = packtool::BuiltInLauncherName(variant);
  if (!iconPath.empty() && !packtool::GiveIconFile(iconPath, launcherName, &launcher, error)) return false;
  launcher_icon::LauncherIcon icon;
  if (!launcher_icon::ReadLauncherIcon(launcher.data(), launcher.size(), launcherName, &icon, error)) return false;
  const launcher_icon::IconSlot* best = nullptr;
  for (const launcher_icon::IconSlot& slot : icon.slots) {
    if (slot.width != kPreviewSide || slot.height != kPreviewSide) continue;
    if (best == nullptr || slot.bitCount > best->bitCount) best = &slot;
  }
  if (best == nullptr) {
    *error = "the " + launcherName + " has no " + std::to_string(kPreviewSide) + "x" + std::to_string(kPreviewSide) +
             " icon image";
    return false;
  }
  image->assign(launcher.begin() + static_cast<ptrdiff_t>(best->fileOffset),
                launcher.begin() + static_cast<ptrdiff_t>(best->fileOffset + best->size));
  return true;
}

}  // namespace packager
