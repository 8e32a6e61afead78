// packager-load FILE FOLDER: what the packager does with a file dropped on
// its window, without the window, so that scripts/bench-hostile.sh can
// measure it: a package of our launcher is loaded (its files extracted into
// FOLDER), a picture shown as the icon preview, any other file taken as the
// projector. Prints the outcome in one line; exit status 0 when the packager
// would have taken the file, 1 when it would have shown its one-line reason.
#include <stdio.h>

#include <string>

#include "embedded_images.h"
#include "form.h"
#include "icon_preview.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: packager-load FILE FOLDER\n");
    return 2;
  }
  std::string path = argv[1];
  std::string error;
  std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  if (extension == ".ico" || extension == ".png") {
    std::vector<uint8_t> image;
    bool shown = packager::RenderIconPreview(path, packaging::EmbeddedImages(), core::Variant::kSix, &image, &error);
    fprintf(shown ? stdout : stderr, "%s\n", shown ? "preview shown" : error.c_str());
    return shown ? 0 : 1;
  }
  packager::Dropped dropped = packager::Dropped::kOtherFile;
  packager::Form form;
  if (!packager::LoadDroppedFile(path, packaging::EmbeddedImages(), 1252, argv[2], &dropped, &form, &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  printf("%s\n", dropped == packager::Dropped::kPackage ? "package loaded" : "taken as the projector");
  return 0;
}
