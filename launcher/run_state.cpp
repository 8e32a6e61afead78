// The run state's one instance and the instance-folder paths built from it,
// apart from the sequence so that the steps need only this, not the caller.
#include "run_state.h"

RunState Run;

bool InstanceFolderPath(char* out) {
  return core::BuildInstanceFolder(Run.windowsDirectory, Run.instanceNumber, out, core::kPathBufferSize);
}

bool InstancePath(const char* name, char* out) {
  return core::BuildInstanceFile(Run.windowsDirectory, Run.instanceNumber, name, out,
                                 core::kPathBufferSize);
}
