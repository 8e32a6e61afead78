// packtool: makes and inspects packaged presentations. See packtool --help.
#include "embedded_images.h"
#include "file_io.h"
#include "packtool.h"
#ifdef _WIN32
#include "dll_search.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  RestrictDllSearchToSystemFolder();
#endif
  std::string out;
  std::string err;
  int code = packtool::RunPacktool(packtool::ProgramArguments(argc, argv), packtool::EmbeddedImages(), &out, &err);
  packtool::WriteToConsole(out, false);
  packtool::WriteToConsole(err, true);
  return code;
}
