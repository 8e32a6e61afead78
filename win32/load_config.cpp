// The image's load configuration, there only for its dependent load flags:
// Windows 10 (1607) and later resolve the image's own imports from the
// system folder alone. The imports are system DLLs that Windows takes from
// the system folder anyway; this keeps it so for any import added later.
// Older systems ignore the field.
//
// GNU ld 2.40 does not point the image's load configuration directory at
// this structure by itself; the build does after linking
// (cmake/set_image_directories.py).
#include <windows.h>

#include <stddef.h>

// MinGW's header still names DependentLoadFlags "Reserved1".
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, Reserved1) == 54, "DependentLoadFlags moved");

namespace {

// 64 bytes, the size Windows XP insists on for 32-bit images: it covers the
// dependent load flags and ends before the safe exception handler table,
// which these images do not have. The image's directory takes its size
// from here.
constexpr DWORD kLoadConfigSize = 64;

constexpr IMAGE_LOAD_CONFIG_DIRECTORY32 MakeLoadConfig() {
  IMAGE_LOAD_CONFIG_DIRECTORY32 config{};
  config.Size = kLoadConfigSize;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return config;
}

}  // namespace

extern "C" __attribute__((used)) const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = MakeLoadConfig();
