// The resource section of a launcher image, written anew with other
// resources while the image keeps its exact length, so that the package
// offset that follows from it holds.
//
// The room comes from the image's own padding: a launcher is padded with
// zeros to its fixed length, and its resources are the last section but for
// the base relocations. Those hold only addresses of other sections, so they
// can move behind the grown resources; nothing the program's code refers to
// moves. The section is laid out as the resource compiler lays it out
// (directory tables, names, data entries, data, each piece on 8 bytes), so a
// launcher's resources written back unchanged give the launcher as it was
// built, byte for byte but for the checksum.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "pe_image.h"
#include "pe_resources.h"

namespace launcher_resources {

// A type, name or language as the resource tree stores it.
struct TreeKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string text;

  static TreeKey Number(uint16_t id);
  bool operator==(const TreeKey& other) const {
    return named == other.named && (named ? text == other.text : id == other.id);
  }
  bool operator!=(const TreeKey& other) const { return !(*this == other); }
};

struct ResourceData {
  TreeKey type;
  TreeKey name;
  TreeKey language;
  std::vector<uint8_t> bytes;
  // As the image had them: of the root, of the type's directory and of the
  // name's. Where resources share a directory, the first one's stamp is
  // written.
  DirectoryStamp directories[kResourceLevels];
  DataEntryStamp entry;
};

// Every resource of the image with its bytes, in the order of its tree.
bool ReadResourceData(const uint8_t* image, size_t size, std::vector<ResourceData>* resources,
                      std::string* problem);

// Whether the image declares alignments the Windows loader takes (a file
// alignment that is a power of two from 512 bytes to 64 KiB and at most the
// section alignment, or both the same below a page), its resource and
// relocation sections lie on them, and its end fits in 32 bits: what every
// edit of a launcher image needs, so that what it writes keeps the
// alignments the image declares. `problem` says why not.
bool CheckLauncherAlignment(const PeImage& image, std::string* problem);

struct RewriteFailure {
  bool noRoom = false;   // the resources do not fit; the figures say by how much
  uint64_t needed = 0;   // bytes of the new section
  uint64_t room = 0;     // bytes the section can take in this image
  std::string problem;   // why the image cannot be rewritten at all, when not noRoom
};

// Writes `resources` as the image's resource section. They must come grouped
// by type and, within a type, by name, each group in the ascending order in
// which Windows searches them. The checksum is that of the image alone.
// On failure the image is left as it was.
bool RewriteResources(std::vector<uint8_t>* image, const std::vector<ResourceData>& resources,
                      RewriteFailure* failure);

}  // namespace launcher_resources
