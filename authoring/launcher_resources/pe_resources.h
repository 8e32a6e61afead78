// The resources of a Windows PE image, read from its bytes through
// pe_image.h's reader: enough to find icon groups and their images, and the
// version information, in a launcher image or in any program or DLL a picture
// is taken from. Every offset and count is checked against the bytes at
// hand, so any byte string can be given to it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace launcher_resources {

constexpr uint16_t kResourceTypeIcon = 3;
constexpr uint16_t kResourceTypeIconGroup = 14;

// What a resource walk reads at most, whatever the image claims; beyond it
// the image is refused (pe_image.h holds the limit on sections). Entries of
// a tree may share subdirectories and names, so a small file could
// otherwise describe billions of resources.
// Windows' own shell DLLs hold a few thousand resources.
constexpr size_t kMostResourceEntries = 100000;
// The characters of all names read and copied (each resource keeps its
// type, name and language, and a type's name is copied into every resource
// of that type): real names are identifiers of a few dozen characters.
constexpr size_t kMostNameCharacters = 1 << 20;

// A resource type, name or language: a number, or a string (kept as ASCII,
// other characters become '?').
struct ResourceKey {
  bool named = false;
  uint16_t id = 0;
  std::string name;
  uint64_t nameUnits = 0;  // file offset of the name's UTF-16 units, one per character of `name`

  bool Is(uint16_t number) const { return !named && id == number; }
  bool Is(const char* text) const { return named && name == text; }
  bool operator==(const ResourceKey& other) const {
    return named == other.named && (named ? name == other.name : id == other.id);
  }
};

// Type, name and language: the three levels of every resource tree.
constexpr int kResourceLevels = 3;

// What a directory table of the tree says of itself. Windows reads none of
// it, but a resource compiler may fill it in, and a rewrite of the
// resources keeps it as it was.
struct DirectoryStamp {
  uint32_t characteristics = 0;
  uint32_t timeDateStamp = 0;
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;

  bool operator==(const DirectoryStamp& other) const {
    return characteristics == other.characteristics && timeDateStamp == other.timeDateStamp &&
           majorVersion == other.majorVersion && minorVersion == other.minorVersion;
  }
};

// What a data entry says beside where its bytes are, kept as it was too.
struct DataEntryStamp {
  uint32_t codePage = 0;
  uint32_t reserved = 0;

  bool operator==(const DataEntryStamp& other) const {
    return codePage == other.codePage && reserved == other.reserved;
  }
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  ResourceKey language;
  uint64_t fileOffset = 0;  // the data lies wholly inside the bytes
  uint32_t size = 0;
  // Of the root, of the type's directory and of the name's directory.
  DirectoryStamp directories[kResourceLevels];
  DataEntryStamp entry;
};

// False when `bytes` start with no PE image; `problem` then says why. A PE
// image without resources gives an empty list. The order is the resource
// directory's own, so "the first icon group" means what Windows means.
bool ReadResources(const uint8_t* bytes, size_t size, std::vector<Resource>* resources, std::string* problem);

}  // namespace launcher_resources
