#include "icon_group.h"

namespace launcher_icon {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// An icon of the group's own language when there is one, as Windows picks it.
const Resource* FindIcon(const std::vector<Resource>& resources, uint16_t id, const ResourceKey& language) {
  const Resource* any = nullptr;
  for (const Resource& r : resources) {
    if (!r.type.Is(kResourceTypeIcon) || !r.name.Is(id)) continue;
    if (r.language == language) return &r;
    if (any == nullptr) any = &r;
  }
  return any;
}

}  // namespace

bool ReadIconGroup(const uint8_t* bytes, size_t size, const std::vector<Resource>& resources, const Resource& group,
                   std::vector<GroupEntry>* entries, std::string* problem) {
  entries->clear();
  if (group.size < kIcoHeaderSize || group.fileOffset + group.size > size) {
    *problem = "its icon group is shorter than a group header";
    return false;
  }
  const uint8_t* at = bytes + group.fileOffset;
  uint16_t count = U16(at + 4);
  if (U16(at + 2) != 1 || kIcoHeaderSize + kGroupEntrySize * count > group.size) {
    *problem = "its icon group directory is damaged";
    return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* e = at + kIcoHeaderSize + kGroupEntrySize * i;
    GroupEntry entry;
    entry.width = e[0];
    entry.height = e[1];
    entry.colorCount = e[2];
    entry.planes = U16(e + 4);
    entry.bitCount = U16(e + 6);
    entry.bytesInRes = U32(e + 8);
    entry.iconId = U16(e + 12);
    const Resource* icon = FindIcon(resources, entry.iconId, group.language);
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

std::vector<uint8_t> GroupAsIcoFile(const uint8_t* bytes, const std::vector<GroupEntry>& entries) {
  std::vector<uint8_t> out;
  Put16(&out, 0);
  Put16(&out, 1);
  Put16(&out, static_cast<uint16_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(kIcoHeaderSize + kIcoEntrySize * entries.size());
  for (const GroupEntry& e : entries) {
    out.push_back(e.width);
    out.push_back(e.height);
    out.push_back(e.colorCount);
    out.push_back(0);
    Put16(&out, e.planes);
    Put16(&out, e.bitCount);
    // The image's own size: the directory's figure may disagree with it.
    Put32(&out, e.size);
    Put32(&out, offset);
    offset += e.size;
  }
  for (const GroupEntry& e : entries) out.insert(out.end(), bytes + e.fileOffset, bytes + e.fileOffset + e.size);
  return out;
}

}  // namespace launcher_icon
