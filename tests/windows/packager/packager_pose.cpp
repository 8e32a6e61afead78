// Sets the packager window up for its picture in the docs: a projector, a
// song, an icon and a folder of the show's files in C:\Shows, every field
// filled (version information, the run limit and the folder too), one build
// done. Prints "ready" when the window shows its result and
// then waits to be ended.
// Usage: packager_pose SONG_FILE ICON_FILE
#include <stdio.h>

#include "harness.h"
#include "packager_driver.h"
#include "resource.h"

using namespace packager_test;

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: packager_pose SONG_FILE ICON_FILE\n");
    return 2;
  }
  const std::string folder = "C:\\Shows";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string projector = harness::Join(folder, "Sunrise.exe");
  // The song keeps its own kind of name: "Sunrise.mp3" for an MP3.
  std::string given = argv[1];
  size_t dot = given.rfind('.');
  std::string song = harness::Join(folder, "Sunrise" + (dot == std::string::npos ? std::string() : given.substr(dot)));
  std::string icon = harness::Join(folder, "Sunrise.png");
  std::string files = harness::Join(folder, "Sunrise files");
  if (!harness::MakeDir(files) || !harness::WriteFileBytes(harness::Join(files, "captions.txt"), "Sunrise over the bay\r\n")) {
    fprintf(stderr, "packager_pose: cannot write the show's files into %s\n", files.c_str());
    return 1;
  }
  if (!CopyFileA(harness::Join(harness::BinDir(), "projector.exe").c_str(), projector.c_str(), FALSE) ||
      !CopyFileA(argv[1], song.c_str(), FALSE) || !CopyFileA(argv[2], icon.c_str(), FALSE)) {
    fprintf(stderr, "packager_pose: cannot copy the projector, the song and the icon into %s\n", folder.c_str());
    return 1;
  }
  PackagerWindow window;
  if (!window.Start()) {
    fprintf(stderr, "packager_pose: the packager window did not appear\n");
    return 1;
  }
  WindowSettings settings;
  settings.projector = Wide(projector);
  settings.song = Wide(song);
  settings.loop = true;
  settings.title = L"Sunrise over the bay";
  settings.icon = Wide(icon);
  settings.version = L"1.0";
  settings.productName = L"Sunrise over the bay";
  settings.company = L"Harbour Pictures";
  settings.description = L"Slides of the harbour with music";
  settings.copyright = L"\u00a9 2026 Harbour Pictures";
  settings.maxRun = L"10m";
  settings.include = Wide(files);
  settings.output = Wide(harness::Join(folder, "Sunrise-packaged.exe"));
  window.Apply(settings);
  if (!window.AwaitPreview()) {
    fprintf(stderr, "packager_pose: no icon preview: %s\n", Utf8(window.Text(IDC_ICON_HINT)).c_str());
    return 1;
  }
  BuildOutcome outcome = window.Build();
  if (!outcome.box.empty() || outcome.status.rfind(L"Wrote ", 0) != 0) {
    fprintf(stderr, "packager_pose: the build did not succeed: %s\n", Utf8(outcome.box + outcome.status).c_str());
    return 1;
  }
  // The pointer away from the window, so no control is drawn as under it.
  SetCursorPos(0, 0);
  printf("ready\n");
  fflush(stdout);
  Sleep(INFINITE);
}
