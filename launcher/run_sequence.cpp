// LauncherMain: the whole run, one straight sequence whose every failure
// leads visibly to one of the ends of a run.
#include "dll_search.h"
#include "failure.h"
#include "messages.h"
#include "package_extraction.h"
#include "projector_control.h"
#include "run_state.h"
#include "text.h"
#include "work_folder.h"

// Ends 3 and 5 and a refused package: the message, then the removal.
static void FailAndRemove() {
  ShowFailureMessage(core::kApplicationCannotRun);
  RemoveWorkRoot();
}

// The ends of a run, each marked where it happens below:
//   end 1   the work root cannot be created: message, nothing removed, exit 0
//   end 2   the instance folder cannot be created: message, nothing removed, exit 0
//   end 3   the self-copy fails: message, then the removal, exit 0
//   refused a package with a zero length, or a path in the instance folder
//           that would not fit: as end 3, nothing is started
//   end 4   the unpacking raised a failure: the failure report, nothing
//           removed, exit 1
//   end 5   the projector cannot be started: message, then the removal, exit 0
//   normal  the presentation ended or its wait ran out: the removal, exit 0
void LauncherMain() {
  if (!CreateWorkRoot()) {                       // end 1
    ShowFailureMessage(core::kApplicationCannotRun);
    return;
  }
  if (!CreateInstanceFolder()) {                 // end 2
    ShowFailureMessage(core::kApplicationCannotRun);
    return;
  }
  CopyFsCommand();
  if (!MakeImageCopy()) {                        // end 3
    FailAndRemove();
    return;
  }
  Failure failure;
  switch (UnpackPackage(&failure)) {
    case launcher::kUnpacked: break;
    case launcher::kRefused:                               // a zero length or a path too long: never start it
      FailAndRemove();
      return;
    case launcher::kRaised:                                // end 4: nothing removed, exit code 1
      ShowFailureReport(failure);
      Run.exitCode = 1;
      return;
  }
  if (RunPresentation() == kProjectorNotStarted) {  // end 5
    FailAndRemove();
    return;
  }
  RemoveWorkRoot();                              // the normal end
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictDllSearchToSystemFolder();
  LauncherMain();
  ExitProcess(Run.exitCode);
}
