#include "icon_preview.h"

#include "file_io.h"
#include "icon_launcher.h"

namespace packager {
namespace {

bool ReadIconFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  packtool::InputFile file;
  if (!file.Open(path, error)) return false;
  if (file.Size() > launcher_icon::kLargestIconFile) {
    *error = "'" + path + "' is " + std::to_string(file.Size()) + " bytes; an icon is taken from a file of at most " +
             std::to_string(launcher_icon::kLargestIconFile) + " bytes";
    return false;
  }
  bytes->resize(static_cast<size_t>(file.Size()));
  if (file.ReadAt(0, bytes->data(), bytes->size())) return true;
  *error = "cannot read '" + path + "'";
  return false;
}

}  // namespace

bool RenderIconPreview(const std::string& iconPath, const packtool::BuiltInImages& images, packtool::Variant variant,
                       std::vector<uint8_t>* image, std::string* error) {
  const packtool::Image& builtIn = variant == packtool::Variant::kNine ? images.nine : images.six;
  std::vector<uint8_t> launcher(builtIn.bytes, builtIn.bytes + builtIn.size);
  std::string launcherName = std::string("built-in ") + packtool::VariantLongName(variant);
  if (!iconPath.empty()) {
    std::vector<uint8_t> iconFile;
    if (!ReadIconFile(iconPath, &iconFile, error)) return false;
    if (!launcher_icon::SetLauncherIcon(&launcher, launcherName, iconFile, iconPath, error)) return false;
  }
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
