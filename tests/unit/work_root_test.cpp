// The work root and instance folders on a scripted folder platform: the
// probe rule, the marks of live runs, races with other runs, and removal,
// links included: the platform resolves paths through its links the way a
// file system does, so a removal that went through one shows as damage
// outside the work root.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "instance_probes.h"
#include "work_root.h"

namespace {

// The Windows directory handed to every launcher call; CreateFolder accepts it as a parent without
// it being in folders, so tests never have to script it.
const char kWindows[] = "C:\\WINDOWS";
// The work root the launcher is expected to build from kWindows; instance folders are its numbered
// children, so Instance(3) is kRoot + "\\3".
const std::string kRoot = "C:\\WINDOWS\\DERizi";

std::string Instance(int n) { return kRoot + "\\" + std::to_string(n); }

// An in-memory FolderPlatform whose public members are the state a test scripts beforehand and
// inspects afterwards; paths are whole strings, and a folder's children are the entries starting
// with the folder's path plus a backslash.
class ScriptedFolders final : public launcher::FolderPlatform {
 public:
  std::set<std::string> folders;
  std::set<std::string> files;
  // Keys are unresolved paths, since IsLink and RemoveLink look them up exactly as given.
  std::map<std::string, std::string> links;  // link path -> what it leads to
  // RemoveLink leaves these in links, so the entry, and every folder above it, stays after a
  // sweep.
  std::set<std::string> stuckLinks;          // links the platform cannot remove as themselves
  // Paths are recorded before resolving, so a test can tell whether a listing went through a link.
  std::vector<std::string> listed;           // every folder listed, as asked
  std::set<int32_t> liveRuns;  // numbers marked by other runs still in progress
  // Numbers this run has claimed; ClaimInstance refuses a number found here or in liveRuns, and
  // InstanceInProgress counts both sets.
  std::set<int32_t> ownClaims;
  int32_t heldClaim = 0;  // the claim ReleaseClaim gives back
  // Looked up by the unresolved path; a hit returns its code before any existence check and
  // creates nothing.
  std::map<std::string, uint32_t> createErrors;
  // Runs just before a folder is created: another run acting in between.
  std::function<void(const std::string&)> beforeCreate;

  // Resolving first means a folder reached through a link counts as existing.
  bool FolderExists(const char* path) override { return folders.count(Resolve(path)) != 0; }
  uint32_t CreateFolder(const char* path) override {
    // The hook runs before the existence and parent checks, so whatever it changes is what those
    // checks see; this is how a race with another run is staged.
    if (beforeCreate) beforeCreate(path);
    auto scripted = createErrors.find(path);
    if (scripted != createErrors.end()) return scripted->second;
    std::string resolved = Resolve(path);
    // A file and a folder at the path both give kErrorAlreadyExists, so here a file named like an
    // instance looks the same as a taken folder.
    if (folders.count(resolved) || files.count(resolved)) return launcher::kErrorAlreadyExists;
    // The parent is everything before the last backslash; for kRoot that is kWindows, which passes
    // without being in folders.
    std::string parent = resolved.substr(0, resolved.find_last_of('\\'));
    if (parent != kWindows && !folders.count(parent)) return launcher::kErrorPathNotFound;
    folders.insert(resolved);
    return 0;
  }
  // Only the latest claim is kept in heldClaim, so ReleaseClaim gives back only that one number.
  bool ClaimInstance(int32_t instance) override {
    if (liveRuns.count(instance) || ownClaims.count(instance)) return false;
    ownClaims.insert(instance);
    heldClaim = instance;
    return true;
  }
  void ReleaseClaim() override {
    ownClaims.erase(heldClaim);
    heldClaim = 0;
  }
  bool InstanceInProgress(int32_t instance) override {
    return liveRuns.count(instance) != 0 || ownClaims.count(instance) != 0;
  }
  // Only the link's own path counts; a path below a link is not itself a link.
  bool IsLink(const char* path) override { return links.count(path) != 0; }
  // Lists the direct children of the resolved folder: folders first, then files, then links, with
  // a link's entry marked as a folder when its target is in folders.
  void ListFolder(const char* path, void (*visit)(const launcher::FolderEntry&, void*), void* context) override {
    listed.push_back(path);
    std::string prefix = Resolve(path) + "\\";
    std::vector<std::pair<std::string, std::pair<bool, bool>>> entries;  // name, folder, link
    for (const auto& folder : folders)
      if (IsChild(prefix, folder)) entries.push_back({folder.substr(prefix.size()), {true, false}});
    for (const auto& file : files)
      if (IsChild(prefix, file)) entries.push_back({file.substr(prefix.size()), {false, false}});
    for (const auto& link : links)
      if (IsChild(prefix, link.first))
        entries.push_back({link.first.substr(prefix.size()), {folders.count(link.second) != 0, true}});
    // The names point into entries and stay valid only for the duration of each visit call.
    for (const auto& entry : entries) {
      launcher::FolderEntry seen = {entry.first.c_str(), entry.second.first, entry.second.second};
      visit(seen, context);
    }
  }
  // Resolving means a removal made through a link deletes the file it leads to, which shows up as
  // damage under kOutside in the link tests.
  void RemoveFile(const char* path) override { files.erase(Resolve(path)); }
  // A link is removed by its own path and its target is left alone; the flag is ignored.
  void RemoveLink(const char* path, bool) override {
    if (!stuckLinks.count(path)) links.erase(path);
  }
  // Does nothing while any folder, file or link path lies under the folder, so a stuck link keeps
  // its parent, and every folder above that, in place.
  void RemoveEmptyFolder(const char* path) override {
    std::string resolved = Resolve(path);
    std::string prefix = resolved + "\\";
    for (const auto& entry : AllPaths())
      if (entry.compare(0, prefix.size(), prefix) == 0) return;
    folders.erase(resolved);
  }

  // Every path the platform holds, with links by their own path; tests compare the whole state
  // against it.
  std::set<std::string> AllPaths() const {
    std::set<std::string> all(folders.begin(), folders.end());
    all.insert(files.begin(), files.end());
    for (const auto& link : links) all.insert(link.first);
    return all;
  }

 private:
  // The path with every link on it replaced by what the link leads to.
  std::string Resolve(std::string path) const {
    // Repeats until no link matches, so a path running through several links resolves fully; each
    // pass replaces only the first matching link. With kRoot linked to D:\elsewhere, kRoot +
    // "\\1\\x" becomes "D:\\elsewhere\\1\\x".
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& link : links) {
        // Matching the link plus a backslash keeps a link at kRoot\1 from capturing kRoot\10.
        if (path == link.first || path.compare(0, link.first.size() + 1, link.first + "\\") == 0) {
          path = link.second + path.substr(link.first.size());
          changed = true;
          break;
        }
      }
    }
    return path;
  }
  // True only for direct children: no backslash may follow the prefix. With the prefix
  // "D:\\keep\\", "D:\\keep\\a.txt" matches but "D:\\keep\\sub\\b.txt" does not.
  static bool IsChild(const std::string& prefix, const std::string& path) {
    return path.compare(0, prefix.size(), prefix) == 0 && path.find('\\', prefix.size()) == std::string::npos;
  }
};

TEST(WorkRoot, CreatedWhenMissingKeptWhenThereRefusedWhenAFile) {
  ScriptedFolders missing;
  EXPECT_TRUE(launcher::EnsureWorkRoot(missing, kWindows));
  EXPECT_TRUE(missing.folders.count(kRoot));

  // CreateFolder on kRoot would fail here, so success shows that an existing root is kept without
  // creating it again.
  ScriptedFolders present;
  present.folders.insert(kRoot);
  present.createErrors[kRoot] = 5;  // would fail, but is never asked
  EXPECT_TRUE(launcher::EnsureWorkRoot(present, kWindows));

  // The root's path exists, but as a file, so the root cannot be used and the call fails.
  ScriptedFolders file;
  file.files.insert(kRoot);
  EXPECT_FALSE(launcher::EnsureWorkRoot(file, kWindows));
}

// The directory must be rejected before any creation, so folders stays empty.
TEST(WorkRoot, AWindowsDirectoryTooLongForTheBuffersCreatesNothing) {
  ScriptedFolders folders;
  std::string longWindows = "C:\\" + std::string(240, 'w');
  EXPECT_FALSE(launcher::EnsureWorkRoot(folders, longWindows.c_str()));
  EXPECT_TRUE(folders.folders.empty());
}

TEST(InstanceFolder, TakesTheLowestNumberWithoutAFolder) {
  // Each probe pre-makes its folders; the run must take c.expected, create that folder, and hold
  // that number as its only claim.
  for (const fixture::InstanceProbe& c : fixture::InstanceProbes()) {
    ScriptedFolders platform;
    platform.folders.insert(kRoot);
    for (int n : c.existingFolders) platform.folders.insert(Instance(n));
    int32_t instance = 0;
    ASSERT_TRUE(launcher::ClaimFreeInstanceFolder(platform, kWindows, &instance));
    EXPECT_EQ(instance, c.expected);
    EXPECT_TRUE(platform.folders.count(Instance(c.expected)));
    EXPECT_EQ(platform.ownClaims, std::set<int32_t>{c.expected});
  }
}

// Creation gives already-exists, as it would for a taken folder, yet the claim fails instead of
// moving on to 2, and no claim is left held.
TEST(InstanceFolder, AFileNamedWithTheNumberEndsTheRun) {
  ScriptedFolders platform;
  platform.folders.insert(kRoot);
  platform.files.insert(Instance(1));
  int32_t instance = 0;
  EXPECT_FALSE(launcher::ClaimFreeInstanceFolder(platform, kWindows, &instance));
  EXPECT_TRUE(platform.ownClaims.empty());
}

TEST(InstanceFolder, OtherCreationFailuresEndTheRun) {
  // Each scripted code on the first instance folder must fail the claim; streaming the code names
  // the failing one.
  for (uint32_t error : {5u, 82u, 112u}) {
    ScriptedFolders platform;
    platform.folders.insert(kRoot);
    platform.createErrors[Instance(1)] = error;
    int32_t instance = 0;
    EXPECT_FALSE(launcher::ClaimFreeInstanceFolder(platform, kWindows, &instance)) << error;
  }
}

TEST(InstanceFolder, LosingANumberToAnotherRunMovesOnToTheNext) {
  // Another run marked 1 and is about to create its folder.
  ScriptedFolders claimed;
  claimed.folders.insert(kRoot);
  // ClaimInstance(1) is refused, as if another run held it, so 2 is the first free number.
  claimed.liveRuns.insert(1);
  int32_t instance = 0;
  ASSERT_TRUE(launcher::ClaimFreeInstanceFolder(claimed, kWindows, &instance));
  EXPECT_EQ(instance, 2);

  // Another run created folder 1 between our probe and our creation.
  ScriptedFolders created;
  created.folders.insert(kRoot);
  // Fires on the first CreateFolder and then clears itself; if that call is for folder 1 it makes
  // the folder, so the call returns already-exists and the run must move on, holding only 2.
  created.beforeCreate = [&](const std::string& path) {
    if (path == Instance(1)) created.folders.insert(Instance(1));
    created.beforeCreate = nullptr;
  };
  ASSERT_TRUE(launcher::ClaimFreeInstanceFolder(created, kWindows, &instance));
  EXPECT_EQ(instance, 2);
  EXPECT_EQ(created.ownClaims, std::set<int32_t>{2});
}

TEST(InstanceFolder, AWorkRootRemovedByAnotherRunIsMadeAgain) {
  ScriptedFolders platform;
  platform.folders.insert(kRoot);
  // Taking the root before the first creation makes that creation fail with kErrorPathNotFound;
  // the run must make the root again and still end on 1.
  platform.beforeCreate = [&](const std::string&) {
    platform.folders.erase(kRoot);  // the other run's removal took the empty root
    platform.beforeCreate = nullptr;
  };
  int32_t instance = 0;
  ASSERT_TRUE(launcher::ClaimFreeInstanceFolder(platform, kWindows, &instance));
  EXPECT_EQ(instance, 1);
  EXPECT_TRUE(platform.folders.count(Instance(1)));
}

TEST(Removal, TakesOwnAndLeftoverFoldersKeepsLiveRunsAndTheRootWhileNeeded) {
  ScriptedFolders platform;
  platform.folders = {kRoot, Instance(1), Instance(2), Instance(3), Instance(4), kRoot + "\\junk"};
  platform.files = {Instance(1) + "\\projector.exe", Instance(2) + "\\projector.exe", kRoot + "\\7",
                    kRoot + "\\notes.txt"};
  platform.ownClaims = {3};
  platform.liveRuns = {2};
  // As run 3, with 2 still live: 1 and 4 are leftovers, junk and the stray files go, 2 stays
  // whole, and the root stays because 2 needs it.
  launcher::SweepWorkRoot(platform, kWindows, 3);
  EXPECT_EQ(platform.folders, (std::set<std::string>{kRoot, Instance(2)}));
  EXPECT_EQ(platform.files, std::set<std::string>{Instance(2) + "\\projector.exe"});

  platform.liveRuns.clear();
  // Number 9 has no folder or claim; with no live run left, everything goes, the root included.
  launcher::SweepWorkRoot(platform, kWindows, 9);
  EXPECT_TRUE(platform.folders.empty());
  EXPECT_TRUE(platform.files.empty());
}

TEST(Removal, WithNoOtherRunEverythingGoes) {
  ScriptedFolders platform;
  platform.folders = {kRoot, Instance(1), Instance(5), Instance(5) + "\\fscommand"};
  platform.files = {Instance(5) + "\\fscommand\\a.txt", kRoot + "\\1x"};
  platform.ownClaims = {1};
  // A nested folder with a file inside, and a file whose name is not a plain number, go too, and
  // then the root.
  launcher::SweepWorkRoot(platform, kWindows, 1);
  EXPECT_TRUE(platform.folders.empty());
  EXPECT_TRUE(platform.files.empty());
}

// ---- Links: removed as themselves, never entered ---------------------------

// A folder outside the work root that links lead to; it must come through
// every removal whole.
const std::set<std::string> kOutside = {"D:\\keep", "D:\\keep\\sub", "D:\\keep\\a.txt", "D:\\keep\\sub\\b.txt"};

// A platform holding exactly the kOutside paths, the targets the links lead to.
ScriptedFolders WithOutsideFolder() {
  ScriptedFolders platform;
  platform.folders = {"D:\\keep", "D:\\keep\\sub"};
  platform.files = {"D:\\keep\\a.txt", "D:\\keep\\sub\\b.txt"};
  return platform;
}

// True for the folder itself or anything below it; the backslash keeps kRoot\10 from counting as
// under kRoot\1.
bool Under(const std::string& path, const std::string& folder) {
  return path == folder || path.compare(0, folder.size() + 1, folder + "\\") == 0;
}

// Each case sweeps as run 2; afterwards the state must be exactly kOutside plus c.left, and no
// listed path may lie at or under a link.
TEST(Removal, LinksGoAsLinksAtAnyDepthAndWhatTheyLeadToStays) {
  struct Case {
    const char* name;
    std::set<std::string> folders;  // in the work root, besides the root and this run's folder 2
    std::set<std::string> files;
    std::map<std::string, std::string> links;
    std::set<std::string> stuckLinks;
    std::set<std::string> left;  // what stays of the work root
  } cases[] = {
      {"a folder link at the top, named as an instance", {}, {Instance(2) + "\\projector.exe"},
       {{Instance(1), "D:\\keep"}}, {}, {}},
      {"a folder link deeper down, in this run's and in a leftover folder",
       {Instance(2) + "\\fscommand", Instance(5), Instance(5) + "\\x"},
       {Instance(2) + "\\fscommand\\a.txt"},
       {{Instance(2) + "\\fscommand\\data", "D:\\keep"}, {Instance(5) + "\\x\\y", "D:\\keep\\sub"}}, {}, {}},
      {"file links", {}, {},
       {{Instance(2) + "\\notes.txt", "D:\\keep\\a.txt"}, {kRoot + "\\left.txt", "D:\\keep\\sub\\b.txt"}}, {}, {}},
      {"a link the platform cannot remove as itself stays, with the folders above it",
       {Instance(3)}, {Instance(3) + "\\x.txt"}, {{Instance(3) + "\\data", "D:\\keep"}},
       {Instance(3) + "\\data"}, {kRoot, Instance(3), Instance(3) + "\\data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFolders platform = WithOutsideFolder();
    platform.folders.insert({kRoot, Instance(2)});
    platform.folders.insert(c.folders.begin(), c.folders.end());
    platform.files.insert(c.files.begin(), c.files.end());
    platform.links = c.links;
    platform.stuckLinks = c.stuckLinks;
    platform.ownClaims = {2};

    // In the stuck-link case the link keeps Instance(3) from being empty, so Instance(3) and the
    // root stay while x.txt goes.
    launcher::SweepWorkRoot(platform, kWindows, 2);
    std::set<std::string> expected = kOutside;
    expected.insert(c.left.begin(), c.left.end());
    EXPECT_EQ(platform.AllPaths(), expected);
    // listed holds paths as the sweep asked for them, so listing a link's own path, or anything
    // below it, counts as entering it.
    for (const std::string& folder : platform.listed)
      for (const auto& link : c.links) EXPECT_FALSE(Under(folder, link.first)) << "entered " << folder;
  }
}

// The root itself links to D:\elsewhere; only this run's folder 1 goes, while folder 2 with its
// contents, notes.txt and the link at kRoot all stay.
TEST(Removal, AWorkRootThatIsALinkLosesOnlyThisRunsFolder) {
  ScriptedFolders platform;
  platform.links = {{kRoot, "D:\\elsewhere"}};
  platform.folders = {"D:\\elsewhere", "D:\\elsewhere\\1", "D:\\elsewhere\\2", "D:\\elsewhere\\2\\sub"};
  platform.files = {"D:\\elsewhere\\1\\projector.exe", "D:\\elsewhere\\2\\sub\\mine.txt", "D:\\elsewhere\\notes.txt"};
  platform.ownClaims = {1};
  launcher::SweepWorkRoot(platform, kWindows, 1);
  EXPECT_EQ(platform.AllPaths(), (std::set<std::string>{kRoot, "D:\\elsewhere", "D:\\elsewhere\\2",
                                                         "D:\\elsewhere\\2\\sub", "D:\\elsewhere\\2\\sub\\mine.txt",
                                                         "D:\\elsewhere\\notes.txt"}));
}

}  // namespace
