#include "projector_control.h"

#include "failure.h"
#include "placement.h"
#include "run_state.h"
#include "text.h"
#include "waits.h"

namespace {

using launcher::kChildExitWaitMs;
using launcher::kIdleWaitMs;

constexpr UINT kPlacementFlags = SWP_NOSIZE | SWP_NOZORDER;

// What this step alone keeps about the presentation and its children.
struct Presentation {
  HWND window;
  STARTUPINFOA projectorStartup;
  STARTUPINFOA playerStartup;
  PROCESS_INFORMATION projectorProcess;
  PROCESS_INFORMATION playerProcess;
  RECT desktopRect;
  RECT windowRect;
  POINT windowPosition;
};

Presentation Shown;

bool HasBlank(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == ' ') return true;
  }
  return false;
}

// Starts a program of the instance folder by its full path, with no
// arguments. The path also goes in as the application name, and in quotes
// when it holds a blank, so the system can never split it and start another
// program than the unpacked one.
bool StartChild(const char* name, WORD showCommand, STARTUPINFOA* startup, PROCESS_INFORMATION* process) {
  char path[core::kPathBufferSize];
  char commandLine[core::kPathBufferSize + 2];
  if (!InstancePath(name, path)) return false;
  core::TextBuffer text = core::MakeText(commandLine, sizeof commandLine);
  bool quote = HasBlank(path);
  if (quote) core::Append(&text, "\"");
  core::Append(&text, path);
  if (quote) core::Append(&text, "\"");
  if (!text.ok) return false;

  ZeroMemory(startup, sizeof *startup);
  startup->cb = sizeof *startup;
  startup->dwFlags = STARTF_USESHOWWINDOW;
  startup->wShowWindow = showCommand;
  return CreateProcessA(path, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, startup,
                        process) != FALSE;
}

void CentreOnDesktop(HWND window) {
  HWND desktop = GetDesktopWindow();
  GetWindowRect(desktop, &Shown.desktopRect);
  GetWindowRect(window, &Shown.windowRect);
  Shown.windowPosition.x = core::CentredOrigin(Shown.desktopRect.right - Shown.desktopRect.left,
                                             Shown.windowRect.right - Shown.windowRect.left);
  Shown.windowPosition.y = core::CentredOrigin(Shown.desktopRect.bottom - Shown.desktopRect.top,
                                             Shown.windowRect.bottom - Shown.windowRect.top);
  SetWindowPos(window, nullptr, Shown.windowPosition.x, Shown.windowPosition.y, 0, 0, kPlacementFlags);
}

void PlaceAndShow(HWND window) {
  const core::PackageHeader& header = Run.header;
  int shows[2];
  int showCount = core::ShowCommands(header.placementMode, header.maximizeFlag, shows);
  if (header.placementMode == core::kPlaceCentre) {
    CentreOnDesktop(window);
  } else if (header.placementMode == core::kPlaceAt) {
    Shown.windowPosition.x = header.x;
    Shown.windowPosition.y = header.y;
    SetWindowPos(window, nullptr, header.x, header.y, 0, 0, kPlacementFlags);
  }
  for (int i = 0; i < showCount; ++i) ShowWindow(window, shows[i]);
  SetForegroundWindow(window);
}

void EndChildren(bool withPlayer) {
  TerminateProcess(Shown.projectorProcess.hProcess, 0);
  if (withPlayer) TerminateProcess(Shown.playerProcess.hProcess, 0);
  // Files of a child that is still ending would resist the removal that follows.
  if (Shown.projectorProcess.hProcess != nullptr)
    WaitForSingleObject(Shown.projectorProcess.hProcess, kChildExitWaitMs);
  if (withPlayer && Shown.playerProcess.hProcess != nullptr)
    WaitForSingleObject(Shown.playerProcess.hProcess, kChildExitWaitMs);
}

// EnumThreadWindows callback: keeps the first window reported and stops.
BOOL CALLBACK RememberFirstWindow(HWND window, LPARAM) {
  Shown.window = window;
  return FALSE;
}

}  // namespace

PresentationEnd RunPresentation() {
  if (!StartChild(core::kProjectorStartName, SW_HIDE, &Shown.projectorStartup, &Shown.projectorProcess)) {
    return kProjectorNotStarted;
  }
  WaitForInputIdle(Shown.projectorProcess.hProcess, kIdleWaitMs);
  EnumThreadWindows(Shown.projectorProcess.dwThreadId, RememberFirstWindow, 0);
  HWND window = Shown.window;
  SetWindowTextA(window, Run.header.title);
  PlaceAndShow(window);

  bool withPlayer = core::HasMusic(Run.header);
  if (withPlayer &&
      !StartChild(core::kPlayerName, SW_SHOW, &Shown.playerStartup, &Shown.playerProcess)) {
    ShowFailureMessage(core::kMidiCannotRun);
  }
  WaitForSingleObject(Shown.projectorProcess.hProcess, launcher::SupervisionWaitMs(Run.runLimit));
  EndChildren(withPlayer);
  return kPresentationOver;
}
