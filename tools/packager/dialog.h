// The packager's dialog: its fields, the build buttons, drops and the
// status line.
#pragma once
#include <windows.h>

#include <string>

namespace packager {

// Runs the dialog until it is closed; `fileToLoad` (may be empty) is taken
// as if it had been dropped on the window.
int RunPackagerDialog(HINSTANCE instance, const std::wstring& fileToLoad);

}  // namespace packager
