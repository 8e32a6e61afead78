// The zero entry that ends an image's list of delay-import descriptors. Each
// delay-import library that dlltool makes brings its descriptor in a section
// ".text$2"; the linker sorts this ".text$3" right after them and adds no end
// of its own. cmake/set_image_directories.py checks that it is there.
extern "C" __attribute__((used, section(".text$3"), aligned(4)))
const unsigned char DelayImportDescriptorsEnd[32] = {};
