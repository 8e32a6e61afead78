// One build on a thread of its own, so that the window keeps painting and
// answering while hundreds of MiB are copied. The window hears how far it has
// come and when it has ended through posted messages.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>

#include "build_package.h"

namespace packager {

constexpr UINT kBuildProgressMessage = WM_APP + 1;  // wParam: thousandths done
constexpr UINT kBuildEndedMessage = WM_APP + 2;
constexpr WPARAM kProgressScale = 1000;

struct BuildJob {
  packaging::BuildOptions options;
  HWND window = nullptr;
  HANDLE thread = nullptr;
  bool succeeded = false;
  std::string error;      // packtool's one-line text
  uint64_t written = 0;   // bytes of the output, when it succeeded
  packaging::BuildSummary summary;
};

// The job must stay in place until FinishBuild, after kBuildEndedMessage.
bool StartBuild(BuildJob* job);
void FinishBuild(BuildJob* job);

}  // namespace packager
