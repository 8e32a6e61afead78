// The launcher images of earlier builds of ours, so that packtool still
// calls a file packaged by an earlier packtool ours and names its build.
// Known by LauncherDigest alone, which leaves out the link time: builds made
// before the build was reproducible differ from each other only there.
// At a release, add the digests of its two images (packtool show --json
// prints the digest of the launcher a packaged file starts with).
#include "package_reader.h"

namespace packaging {

const EarlierLauncher kEarlierLaunchers[] = {
    {"a build before 1.0.0", Variant::kSix, "55779b44e5addc0390cb64123217c6e4b199803b559fe3840b6bc6d44e7931ce"},
    {"a build before 1.0.0", Variant::kNine, "f683a959b40e1baa8bf4189a15cbca508c7c6cdc9fb941164536bec6e0950ebc"},
};
const size_t kEarlierLauncherCount = sizeof kEarlierLaunchers / sizeof kEarlierLaunchers[0];

}  // namespace packaging
