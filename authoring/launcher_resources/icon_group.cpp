/*
 * Reads an icon group resource of a PE image into GroupEntry records that locate each named icon
 * image in the file, and writes such a group out as a standalone .ico file. ReadIconGroup checks
 * the group header and count, then resolves each entry's icon id through an IconIndex built once
 * over the resource list. FindIconGroup picks the group. IcoFileLength and GroupAsIcoFile lay out
 * the .ico as a 6-byte header, one 16-byte entry per image, then the images in entry order.
 */
#include "icon_group.h"

#include <algorithm>

#include "little_endian.h"

namespace launcher_resources {
namespace {

// The icon each id stands for in a group of `language`: one of the group's
// own language when there is one, as Windows picks it, else the first. Made
// in one pass over the icons, so that a group's lookups cost no more than
// its entries whatever the count of icons.
class IconIndex {
 public:
  IconIndex(const std::vector<Resource>& resources, const ResourceKey& language) {
    std::vector<const Resource*> icons;
    for (const Resource& r : resources) {
      // Group entries name icons by number, so icons with a string name are never candidates.
      if (r.type.Is(kResourceTypeIcon) && !r.name.named) icons.push_back(&r);
    }
    // Stable, so that "the first" stays the first in the directory's order.
    std::stable_sort(icons.begin(), icons.end(),
                     [](const Resource* a, const Resource* b) { return a->name.id < b->name.id; });
    // Walks each run of equal ids. chosen starts at the run's first icon and moves to the first
    // icon of the group's language, after which it stays. For example, with id 3 in English,
    // German and German and a German group, the first German one is kept.
    for (size_t i = 0; i < icons.size();) {
      const Resource* chosen = icons[i];
      size_t end = i;
      for (; end < icons.size() && icons[end]->name.id == chosen->name.id; ++end) {
        if (!(chosen->language == language) && icons[end]->language == language) chosen = icons[end];
      }
      chosen_.push_back(chosen);
      i = end;
    }
  }

  // Binary search is valid because chosen_ is sorted by id and holds one icon per id.
  const Resource* Find(uint16_t id) const {
    auto found = std::lower_bound(chosen_.begin(), chosen_.end(), id,
                                  [](const Resource* r, uint16_t wanted) { return r->name.id < wanted; });
    return found != chosen_.end() && (*found)->name.id == id ? *found : nullptr;
  }

 private:
  std::vector<const Resource*> chosen_;  // one per id, by id
};

}  // namespace

bool ReadIconGroup(const uint8_t* bytes, size_t size, const std::vector<Resource>& resources, const Resource& group,
                   std::vector<GroupEntry>* entries, std::string* problem) {
  entries->clear();
  // Also refuses a group whose bytes would run past the end of the image.
  if (group.size < kIcoHeaderSize || group.fileOffset + group.size > size) {
    *problem = "its icon group is shorter than a group header";
    return false;
  }
  const uint8_t* at = bytes + group.fileOffset;
  uint16_t count = core::ReadLe16(at + 4);
  // The type word at offset 2 must be 1, which the ICO layout uses for icons. With count at most
  // 65535, the entry table needs at most 6 + 14 * 65535 bytes, and it must fit inside the group.
  if (core::ReadLe16(at + 2) != 1 || kIcoHeaderSize + kGroupEntrySize * count > group.size) {
    *problem = "its icon group directory is damaged";
    return false;
  }
  if (count > kMostImages) {
    *problem = "its icon group holds " + std::to_string(count) + " images; at most " + std::to_string(kMostImages) +
               " are read";
    return false;
  }
  IconIndex icons(resources, group.language);
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = at + kIcoHeaderSize + kGroupEntrySize * i;
    GroupEntry entry;
    entry.width = e[0];
    entry.height = e[1];
    entry.colorCount = e[2];
    entry.planes = core::ReadLe16(e + 4);
    entry.bitCount = core::ReadLe16(e + 6);
    // bytesInRes is kept as read, but fileOffset and size below come from the icon resource
    // itself.
    entry.bytesInRes = core::ReadLe32(e + 8);
    entry.iconId = core::ReadLe16(e + 12);
    const Resource* icon = icons.Find(entry.iconId);
    if (icon == nullptr) {
      *problem = "its icon group names icon " + std::to_string(entry.iconId) + ", which is missing";
      return false;
    }
    entry.fileOffset = icon->fileOffset;
    entry.size = icon->size;
    entries->push_back(entry);
  }
  return true;
}

const Resource* FindIconGroup(const std::vector<Resource>& resources, const char* name) {
  for (const Resource& r : resources) {
    if (r.type.Is(kResourceTypeIconGroup) && (name == nullptr || r.name.Is(name))) return &r;
  }
  return nullptr;
}

// For example, two images of 1128 and 4264 bytes give 6 + 2 * 16 + 5392 = 5430.
uint64_t IcoFileLength(const std::vector<GroupEntry>& entries) {
  uint64_t length = kIcoHeaderSize + kIcoEntrySize * entries.size();
  for (const GroupEntry& e : entries) length += e.size;
  return length;
}

std::vector<uint8_t> GroupAsIcoFile(const uint8_t* bytes, const std::vector<GroupEntry>& entries) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(IcoFileLength(entries)));
  // ICONDIR: reserved 0, type 1 (icon), then the image count.
  core::AppendLe16(&out, 0);
  core::AppendLe16(&out, 1);
  core::AppendLe16(&out, static_cast<uint16_t>(entries.size()));
  // Images follow the directory in entry order, matching the copy loop below. With the two images
  // above, the offsets are 38 and 1166.
  uint32_t offset = static_cast<uint32_t>(kIcoHeaderSize + kIcoEntrySize * entries.size());
  for (const GroupEntry& e : entries) {
    out.push_back(e.width);
    out.push_back(e.height);
    out.push_back(e.colorCount);
    // The reserved byte of ICONDIRENTRY, always written as zero.
    out.push_back(0);
    core::AppendLe16(&out, e.planes);
    core::AppendLe16(&out, e.bitCount);
    // The image's own size: the directory's figure may disagree with it.
    core::AppendLe32(&out, e.size);
    core::AppendLe32(&out, offset);
    offset += e.size;
  }
  for (const GroupEntry& e : entries) out.insert(out.end(), bytes + e.fileOffset, bytes + e.fileOffset + e.size);
  return out;
}

}  // namespace launcher_resources
