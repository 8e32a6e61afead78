// The one table of instance number probes: which numbered folders exist in
// the work root, and the number a run takes. Run natively on the scripted
// folders and under Wine on real ones.
#pragma once
#include <vector>

namespace fixture {

struct InstanceProbe {
  std::vector<int> existingFolders;
  int expected;
};

inline const std::vector<InstanceProbe>& InstanceProbes() {
  static const std::vector<InstanceProbe> kProbes = {{{}, 1}, {{1, 2}, 3}, {{1, 3}, 2}, {{2}, 1}, {{2, 3}, 1}};
  return kProbes;
}

}  // namespace fixture
