// packtool: makes and inspects packaged presentations. See packtool --help.
#include "embedded_images.h"
#include "file_io.h"
#include "packtool.h"
#include "stop_cleanup.h"
#ifdef _WIN32
#include "dll_search.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // DLL search is limited before anything else can load a DLL.
  RestrictDllSearchToSystemFolder();
#endif
  packaging::CleanUpWhenStopped();
  std::string out;
  std::string err;
  int code = packtool::RunPacktool(packaging::ProgramArguments(argc, argv), packaging::EmbeddedImages(), &out, &err);
  // Output goes first and errors second.
  packaging::WriteToConsole(out, false);
  packaging::WriteToConsole(err, true);
  return code;
}
