// Win32's wide strings to and from the UTF-8 the packaging library and its
// callers speak. Only the types are Win32's: the conversion is core's, the
// same the native tools use. Header-only, so the packager window and the
// Windows tests need no more than core.
#pragma once
#include <string>

#include "utf16.h"

namespace packaging {

static_assert(sizeof(wchar_t) == 2, "Win32's wide characters are UTF-16 units");

inline std::wstring Wide(const std::string& utf8) { return core::Utf8ToUtf16<std::wstring>(utf8); }
inline std::string Utf8(const std::wstring& wide) { return core::Utf16ToUtf8(wide); }

}  // namespace packaging
