/*
 * Puts a version resource into a launcher image, reads it back, and takes it out again, all
 * through the list of ResourceData that resource_section reads and rewrites. Setting and taking
 * out share WithoutVersionResources, which drops every version resource and keeps a copy of the
 * first. Setting then stamps the new resource like that copy, places it in type order and rewrites
 * the section; taking out rewrites a copy of the image without them.
 */
#include "version_launcher.h"

#include <algorithm>

#include "quoted.h"
#include "resource_section.h"

namespace launcher_resources {
namespace {

using core::Quoted;

bool IsVersion(const ResourceData& resource) { return resource.type == TreeKey::Number(kResourceTypeVersion); }

// Windows finds a type by searching the named ones, then the numbered ones
// in ascending order; the new type goes where that search expects it.
void InsertInOrder(std::vector<ResourceData>* resources, const ResourceData& added) {
  auto at = resources->begin();
  while (at != resources->end() && (at->type.named || at->type.id < added.type.id)) ++at;
  resources->insert(at, added);
}

// `replaced` gets the first version resource taken out, if there was one.
bool WithoutVersionResources(const uint8_t* image, size_t size, std::vector<ResourceData>* resources,
                             ResourceData* replaced, bool* hadVersion, std::string* problem) {
  if (!ReadResourceData(image, size, resources, problem)) return false;
  auto first = std::find_if(resources->begin(), resources->end(), IsVersion);
  *hadVersion = first != resources->end();
  if (*hadVersion) *replaced = *first;
  // Every version resource is removed, not only the first, so the image ends with at most the one
  // added.
  resources->erase(std::remove_if(resources->begin(), resources->end(), IsVersion), resources->end());
  return true;
}

// The new resource's directories and data entry are stamped as those of the
// one it replaces were; a first one's as the root is, as a resource compiler
// stamps every directory of a tree alike.
void StampLike(const std::vector<ResourceData>& others, const ResourceData* replaced, ResourceData* version) {
  if (replaced != nullptr) {
    std::copy(replaced->directories, replaced->directories + kResourceLevels, version->directories);
    version->entry = replaced->entry;
  } else if (!others.empty()) {
    std::fill(version->directories, version->directories + kResourceLevels, others.front().directories[0]);
  }
  // The root level always comes from the other resources. With no others and none replaced, the
  // stamps stay as a default ResourceData has them.
  if (!others.empty()) version->directories[0] = others.front().directories[0];
}

}  // namespace

bool SetLauncherVersion(std::vector<uint8_t>* launcher, const std::string& launcherName, const VersionInfo& info,
                        std::string* error) {
  ResourceData version;
  version.type = TreeKey::Number(kResourceTypeVersion);
  version.name = TreeKey::Number(kVersionResourceName);
  version.language = TreeKey::Number(info.language);
  version.bytes = EncodeVersionResource(info);
  // This is checked before the image is read, so an oversized resource fails without touching
  // `launcher`.
  if (version.bytes.size() > kLargestVersionResource) {
    *error = "the version information takes " + std::to_string(version.bytes.size()) + " bytes; at most " +
             std::to_string(kLargestVersionResource) + " fit in a version resource";
    return false;
  }
  std::vector<ResourceData> resources;
  ResourceData replaced;
  bool hadVersion = false;
  RewriteFailure failure;
  if (WithoutVersionResources(launcher->data(), launcher->size(), &resources, &replaced, &hadVersion,
                              &failure.problem)) {
    StampLike(resources, hadVersion ? &replaced : nullptr, &version);
    InsertInOrder(&resources, version);
    if (RewriteResources(launcher, resources, &failure)) return true;
  }
  // Needing 5000 bytes where 4096 fit gives "904 bytes over". Any other failure, reading included,
  // reports the section's problem.
  if (failure.noRoom) {
    *error = "the version information does not fit into the launcher image " + Quoted(launcherName) + ": " +
             std::to_string(failure.needed - failure.room) + " bytes over (its resources would take " +
             std::to_string(failure.needed) + " bytes, and " + std::to_string(failure.room) + " fit)";
  } else {
    *error = "the launcher image " + Quoted(launcherName) + " is no launcher packtool can give version information: " +
             failure.problem;
  }
  return false;
}

LauncherVersion ReadLauncherVersion(const uint8_t* image, size_t size) {
  LauncherVersion version;
  std::vector<Resource> resources;
  if (!ReadResources(image, size, &resources, &version.problem)) {
    // An unreadable resource section counts as no version at all: `present` stays false and
    // `problem` empty.
    version.problem.clear();
    return version;
  }
  for (const Resource& r : resources) {
    // Only the first version resource is decoded. When it is damaged, `readable` is false and
    // `problem` says why.
    if (!r.type.Is(kResourceTypeVersion)) continue;
    version.present = true;
    version.readable = DecodeVersionResource(image + r.fileOffset, r.size, &version.info, &version.problem);
    break;
  }
  return version;
}

bool WithoutVersion(const uint8_t* image, size_t size, std::vector<uint8_t>* out) {
  std::vector<ResourceData> resources;
  ResourceData replaced;
  bool hadVersion = false;
  std::string problem;
  if (!WithoutVersionResources(image, size, &resources, &replaced, &hadVersion, &problem) || !hadVersion) {
    return false;
  }
  // The rewrite works on a copy and is swapped into `out` only on success, so `out` stays
  // untouched otherwise.
  std::vector<uint8_t> rewritten(image, image + size);
  RewriteFailure failure;
  if (!RewriteResources(&rewritten, resources, &failure)) return false;
  out->swap(rewritten);
  return true;
}

}  // namespace launcher_resources
