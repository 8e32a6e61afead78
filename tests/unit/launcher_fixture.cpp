/*
 * Fills a real launcher with a filler RT_RCDATA resource, so that only a chosen number of bytes of
 * room is left in its resource section. WithBlob inserts the filler into the launcher's own
 * resource list and rewrites the image with it. LeavingRoom calls it twice: first with a filler
 * too large to fit, to learn from the failure how far over it was, then with a filler sized from
 * that figure.
 */
#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include "resource_section.h"

namespace launcher_fixture {
namespace {

// The filler is blob bytes of 0x5A. Out receives a copy of the launcher, which RewriteResources
// then changes; the result says whether the rewrite succeeded.
bool WithBlob(const Bytes& launcher, size_t blob, Bytes* out, launcher_resources::RewriteFailure* failure) {
  std::vector<launcher_resources::ResourceData> resources;
  std::string problem;
  EXPECT_TRUE(launcher_resources::ReadResourceData(launcher.data(), launcher.size(), &resources, &problem)) << problem;
  launcher_resources::ResourceData data;
  data.type = launcher_resources::TreeKey::Number(10);  // RT_RCDATA, sorted before the icon group
  data.name = launcher_resources::TreeKey::Number(1);
  data.language = launcher_resources::TreeKey::Number(0x0409);
  data.bytes.assign(blob, 0x5A);
  size_t at = 0;
  while (at < resources.size() && !resources[at].type.named && resources[at].type.id < 10) ++at;
  resources.insert(resources.begin() + at, data);
  *out = launcher;
  return launcher_resources::RewriteResources(out, resources, failure);
}

}  // namespace

Bytes LeavingRoom(const Bytes& launcher, size_t room) {
  // A blob as large as the whole image cannot fit; by how much says the size.
  launcher_resources::RewriteFailure failure;
  Bytes crowded;
  EXPECT_FALSE(WithBlob(launcher, launcher.size(), &crowded, &failure));
  // needed - room is how far the full-size filler was over, so this size just fits, less room: an
  // image of 81920 bytes that is 40000 over, with room 16, gives a filler of 41904.
  size_t blob = launcher.size() - static_cast<size_t>(failure.needed - failure.room) - room;
  EXPECT_TRUE(WithBlob(launcher, blob, &crowded, &failure)) << failure.problem;
  return crowded;
}

}  // namespace launcher_fixture
