/*
 * Finds the launcher's main icon group and rewrites its images' pixels in place, so the launcher
 * keeps its length and layout. It can also compare launchers inside or outside those pixels.
 * ReadLauncherIcon turns the group into slots holding size, depth and place, after refusing groups
 * whose images share bytes. SetLauncherIcon decodes a source picture, scales it for each slot and
 * writes into a copy that replaces the launcher only when every slot succeeds. CarryPicture moves
 * the picture of one launcher onto another. SamePicture and SameApartFromPicture compare two
 * images of the same layout inside or outside the slots.
 */
#include "icon_launcher.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "icon_picture.h"
#include "icon_render.h"
#include "quoted.h"
#include "resource_section.h"

namespace launcher_resources {

using core::Quoted;

namespace {

// A real group holds each image once. Entries over the same bytes would be
// rewritten twice with different pictures, and would make the group's .ico
// larger than the launcher image: one image named 5000 times is 400 MB.
bool SharesBytes(const std::vector<GroupEntry>& entries, std::string* problem) {
  // Empty images cannot overlap anything, so they are left out. Note that this returns true when
  // it finds a problem.
  std::vector<const GroupEntry*> byOffset;
  for (const GroupEntry& e : entries) {
    if (e.size != 0) byOffset.push_back(&e);
  }
  std::sort(byOffset.begin(), byOffset.end(),
            [](const GroupEntry* a, const GroupEntry* b) { return a->fileOffset < b->fileOffset; });
  // Checking neighbours is enough. After sorting, if an image overlapped a later, non-adjacent
  // one, it would also overlap the image between them, whose start lies no later.
  for (size_t i = 1; i < byOffset.size(); ++i) {
    const GroupEntry& before = *byOffset[i - 1];
    const GroupEntry& after = *byOffset[i];
    if (after.fileOffset >= before.fileOffset + before.size) continue;
    *problem = before.iconId == after.iconId
                   ? "its icon group names icon " + std::to_string(after.iconId) + " more than once"
                   : "its icons " + std::to_string(before.iconId) + " and " + std::to_string(after.iconId) +
                         " share bytes";
    return true;
  }
  return false;
}

std::string CannotTakeAnIcon(const std::string& launcherName, const std::string& problem) {
  return "the launcher image " + Quoted(launcherName) + " is no launcher packtool can give an icon: " + problem;
}

}  // namespace

bool ReadLauncherIcon(const uint8_t* image, size_t size, const std::string& name, LauncherIcon* icon,
                      std::string* error) {
  *icon = LauncherIcon();
  std::vector<Resource> resources;
  std::string problem;
  const Resource* group = nullptr;
  if (ReadResources(image, size, &resources, &problem)) {
    group = FindIconGroup(resources, kMainIconName);
    if (group == nullptr) problem = std::string("it has no icon group ") + kMainIconName;
  }
  // problem holds whichever step failed last: reading the resources, finding the group, reading
  // the group or finding shared bytes.
  if (group != nullptr && ReadIconGroup(image, size, resources, *group, &icon->entries, &problem) &&
      !SharesBytes(icon->entries, &problem)) {
    for (const GroupEntry& entry : icon->entries) {
      DibLayout layout;
      // Slots are added in entry order until the first image whose DIB layout cannot be read.
      // slots.size() is then that entry's index, which the message below uses.
      if (!ReadDibLayout(image + entry.fileOffset, entry.size, &layout, &problem)) break;
      icon->slots.push_back({layout.width, layout.height, layout.bitCount, entry.fileOffset, entry.size});
    }
    if (icon->slots.size() == icon->entries.size()) return true;
    problem = "its icon " + std::to_string(icon->entries[icon->slots.size()].iconId) + ": " + problem;
  }
  *error = CannotTakeAnIcon(name, problem);
  return false;
}

bool SetLauncherIcon(std::vector<uint8_t>* launcher, const std::string& launcherName,
                     const std::vector<uint8_t>& iconFile, const std::string& iconName, std::string* error) {
  std::vector<Picture> sources;
  // The source is decoded before the launcher is read, so a bad icon file is reported even when
  // the launcher is unsuitable too.
  if (!DecodeIconSource(iconFile.data(), iconFile.size(), iconName, &sources, error)) return false;
  LauncherIcon icon;
  if (!ReadLauncherIcon(launcher->data(), launcher->size(), launcherName, &icon, error)) return false;
  PeImage pe;
  std::string problem;
  if (!ReadPeImage(launcher->data(), launcher->size(), &pe, &problem) || !CheckLauncherAlignment(pe, &problem)) {
    *error = CannotTakeAnIcon(launcherName, problem);
    return false;
  }
  // All images are rendered into a copy first, so a failure leaves the launcher as it was.
  std::vector<uint8_t> rewritten = *launcher;
  SlotSources scaled(sources);
  for (size_t i = 0; i < icon.slots.size(); ++i) {
    const IconSlot& slot = icon.slots[i];
    std::string problem;
    Picture picture = scaled.ScaleForSlot(slot.width, slot.height);
    // Each picture is written within the slot's own bytes, so the launcher's length and the other
    // bytes do not change.
    if (!WriteIconBitmap(picture, rewritten.data() + slot.fileOffset, slot.size, &problem)) {
      *error = CannotTakeAnIcon(launcherName, "its icon " + std::to_string(icon.entries[i].iconId) + ": " + problem);
      return false;
    }
  }
  launcher->swap(rewritten);
  return true;
}

// First renders the source launcher's group, as an .ico, into every target slot. Then any target
// slot whose width, height, depth and size equal a source slot receives that source slot's bytes
// exactly, so such images match the source rather than being re-rendered. The first matching
// source slot is used.
bool CarryPicture(std::vector<uint8_t>* launcher, const std::string& launcherName, const uint8_t* from,
                  size_t fromSize, const std::string& fromName, std::string* error) {
  LauncherIcon source;
  LauncherIcon target;
  if (!ReadLauncherIcon(from, fromSize, fromName, &source, error)) return false;
  if (!ReadLauncherIcon(launcher->data(), launcher->size(), launcherName, &target, error)) return false;
  std::vector<uint8_t> carried = *launcher;
  if (!SetLauncherIcon(&carried, launcherName, GroupAsIcoFile(from, source.entries), fromName, error)) return false;
  for (const IconSlot& slot : target.slots) {
    for (const IconSlot& old : source.slots) {
      if (old.width == slot.width && old.height == slot.height && old.bitCount == slot.bitCount &&
          old.size == slot.size) {
        memcpy(carried.data() + slot.fileOffset, from + old.fileOffset, slot.size);
        break;
      }
    }
  }
  launcher->swap(carried);
  return true;
}

// Offsets come from icon, so a and b must both have that icon's layout.
bool SamePicture(const uint8_t* a, const uint8_t* b, const LauncherIcon& icon) {
  for (const IconSlot& slot : icon.slots) {
    if (memcmp(a + slot.fileOffset, b + slot.fileOffset, slot.size) != 0) return false;
  }
  return true;
}

// Compares the bytes between slots, with slots sorted by offset. For example, with size 100 and
// slots [10,20) and [50,60), it compares [0,10), [20,50) and [60,100). max keeps at from moving
// backwards when slots overlap.
bool SameApartFromPicture(const uint8_t* a, const uint8_t* b, size_t size, const LauncherIcon& icon) {
  std::vector<IconSlot> slots = icon.slots;
  std::sort(slots.begin(), slots.end(),
            [](const IconSlot& x, const IconSlot& y) { return x.fileOffset < y.fileOffset; });
  size_t at = 0;
  for (const IconSlot& slot : slots) {
    if (slot.fileOffset > at && memcmp(a + at, b + at, slot.fileOffset - at) != 0) return false;
    at = std::max<size_t>(at, slot.fileOffset + slot.size);
  }
  return at >= size || memcmp(a + at, b + at, size - at) == 0;
}

}  // namespace launcher_resources
