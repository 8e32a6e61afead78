#include "build_package.h"
#include "commands.h"
#include "options.h"

namespace packtool {

int Build(const std::vector<std::string>& args, const BuiltInImages& images, std::string* out, std::string* err) {
  BuildOptions options;
  std::string error;
  if (!ParseBuildOptions(args, &options, &error)) return Fail(error, err);
  Variant variant = Variant::kSix;
  if (!BuildPackage(options, images, nullptr, &variant, &error)) return Fail(error, err);
  *out += "wrote " + options.output + " (" + VariantLongName(variant) + ", music mode " +
          std::to_string(options.musicMode) + ")\n";
  return kExitOk;
}

}  // namespace packtool
