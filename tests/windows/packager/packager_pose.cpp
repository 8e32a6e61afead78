// Sets the packager window up for its picture in the docs: a projector and
// a song in C:\Shows, every field filled, one build done. Prints "ready" when
// the window shows its result and then waits to be ended.
// Usage: packager_pose SONG_FILE
#include <stdio.h>

#include "harness.h"
#include "packager_driver.h"
#include "resource.h"

using namespace packager_test;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: packager_pose SONG_FILE\n");
    return 2;
  }
  const std::string folder = "C:\\Shows";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string projector = harness::Join(folder, "Sunrise.exe");
  std::string song = harness::Join(folder, "Sunrise.mid");
  if (!CopyFileA(harness::Join(harness::BinDir(), "projector.exe").c_str(), projector.c_str(), FALSE) ||
      !CopyFileA(argv[1], song.c_str(), FALSE)) {
    fprintf(stderr, "packager_pose: cannot copy the projector and the song into %s\n", folder.c_str());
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
  settings.output = Wide(harness::Join(folder, "Sunrise-packaged.exe"));
  window.Apply(settings);
  BuildOutcome outcome = window.Build();
  if (!outcome.box.empty() || outcome.status.rfind(L"Wrote ", 0) != 0) {
    fprintf(stderr, "packager_pose: the build did not succeed: %s\n", Narrow(outcome.box + outcome.status).c_str());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  Sleep(INFINITE);
}
