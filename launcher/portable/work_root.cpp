#include "work_root.h"

namespace launcher {

using namespace core;

bool EnsureWorkRoot(FolderPlatform& platform, const char* windowsDir) {
  // A Windows directory too long for the buffers would give cut paths, and the
  // shell would copy to or delete another folder than the one meant.
  if (!WindowsDirectoryFits(windowsDir)) return false;
  char root[kPathBufferSize];
  if (!BuildWorkRoot(windowsDir, root, sizeof root)) return false;
  if (platform.FolderExists(root)) return true;
  return platform.CreateFolder(root) == 0;
}

namespace {

struct ProbeContext {
  FolderPlatform* platform;
  const char* windowsDir;
};

bool InstanceFolderTaken(int32_t instance, void* context) {
  auto* probe = static_cast<ProbeContext*>(context);
  char folder[kPathBufferSize];
  if (!BuildInstanceFolder(probe->windowsDir, instance, folder, sizeof folder)) return false;
  return probe->platform->FolderExists(folder);
}

// Enough for every run of a crowded machine to find its number.
constexpr int kProbeRounds = 64;

}  // namespace

bool ClaimFreeInstanceFolder(FolderPlatform& platform, const char* windowsDir, int32_t* instance) {
  ProbeContext probe = {&platform, windowsDir};
  int32_t candidate = 1;
  for (int round = 0; round < kProbeRounds; ++round) {
    candidate = FirstFreeInstance(InstanceFolderTaken, &probe, candidate);
    // The mark comes first, so no moment passes in which this run's folder
    // exists without it.
    if (!platform.ClaimInstance(candidate)) {
      ++candidate;
      continue;
    }
    char folder[kPathBufferSize];
    if (!BuildInstanceFolder(windowsDir, candidate, folder, sizeof folder)) {
      platform.ReleaseClaim();
      return false;
    }
    uint32_t error = platform.CreateFolder(folder);
    if (error == 0) {
      *instance = candidate;
      return true;
    }
    platform.ReleaseClaim();
    if (error == kErrorPathNotFound) {
      // Another run removed the emptied work root since our first step.
      if (!EnsureWorkRoot(platform, windowsDir)) return false;
      continue;
    }
    // A file by that name stops the probe; a folder means another run won it.
    if (error != kErrorAlreadyExists || !platform.FolderExists(folder)) return false;
    ++candidate;
  }
  return false;
}

namespace {

struct TreeContext {
  FolderPlatform* platform;
  const char* folder;
};

// Removes one entry of `folder`: a link as itself, a folder with what it
// holds, a file.
void RemoveEntry(FolderPlatform& platform, const char* folder, const FolderEntry& entry) {
  char path[kRemovalPathCapacity];
  if (!JoinInFolder(folder, entry.name, path, sizeof path)) return;
  if (entry.isLink) platform.RemoveLink(path, entry.isFolder);
  else if (entry.isFolder) RemoveTree(platform, path);
  else platform.RemoveFile(path);
}

void RemoveTreeEntry(const FolderEntry& entry, void* context) {
  auto* tree = static_cast<TreeContext*>(context);
  RemoveEntry(*tree->platform, tree->folder, entry);
}

struct SweepContext {
  FolderPlatform* platform;
  const char* root;
  int32_t ownInstance;
  bool rootIsLink;
};

void SweepEntry(const FolderEntry& entry, void* context) {
  auto* sweep = static_cast<SweepContext*>(context);
  int32_t instance = entry.isFolder ? ParseInstanceName(entry.name) : 0;
  if (sweep->rootIsLink && (instance != sweep->ownInstance || entry.isLink)) return;
  if (instance != 0 && instance != sweep->ownInstance && sweep->platform->InstanceInProgress(instance)) return;
  RemoveEntry(*sweep->platform, sweep->root, entry);
}

}  // namespace

void RemoveTree(FolderPlatform& platform, const char* folder) {
  TreeContext tree = {&platform, folder};
  platform.ListFolder(folder, RemoveTreeEntry, &tree);
  platform.RemoveEmptyFolder(folder);
}

void SweepWorkRoot(FolderPlatform& platform, const char* windowsDir, int32_t ownInstance) {
  char root[kRemovalPathCapacity];
  if (!BuildWorkRoot(windowsDir, root, sizeof root)) return;
  SweepContext sweep = {&platform, root, ownInstance, platform.IsLink(root)};
  platform.ListFolder(root, SweepEntry, &sweep);
  if (!sweep.rootIsLink) platform.RemoveEmptyFolder(root);
}

}  // namespace launcher
