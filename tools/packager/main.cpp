// packager: a window that packages a presentation as `packtool build` does.
// A file named on the command line (or dropped on the program's icon) is
// taken as if dropped on the window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "dialog.h"
#include "dll_search.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearchToSystemFolder();
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring file = args != nullptr && count > 1 ? args[1] : L"";
  LocalFree(args);
  return packager::RunPackagerDialog(instance, file);
}
