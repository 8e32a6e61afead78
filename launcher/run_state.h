// The values of one launcher run that more than one step shares: zero at the
// start of the process and kept until its end, as later steps read what
// earlier ones wrote. What only one step keeps stays in that step's file.
#pragma once
#include <windows.h>

#include "package_layout.h"
#include "paths.h"

struct RunState {
  char windowsDirectory[core::kPathBufferSize];
  int32_t instanceNumber;
  wchar_t ownPath[core::kLongPathBufferSize];
  core::PackageHeader header;
  uint32_t runLimit;  // from a sound extension record, else core::kRunLimitDefault
  // Held for the whole run: marks the instance folder as in use by a live run.
  HANDLE instanceClaim;
  UINT exitCode;
};

extern RunState Run;

// The package offset of this build variant: the exact length of its image.
extern const uint32_t kPackageOffset;

// Builds a path in the instance folder; false when it would not fit.
bool InstancePath(const char* name, char* out);
bool InstanceFolderPath(char* out);
