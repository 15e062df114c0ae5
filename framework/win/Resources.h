// Reading the executable's own resources.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace framework {

// The bytes of an RCDATA resource of this executable; throws EResNotFound.
std::string_view ResourceBytes(const wchar_t* name);

// A string-table entry of this executable, as UTF-8 ("" when absent).
std::string LoadResString(UINT id);

// Gives `window` the icon resource `name` of this executable, big (32
// pixels) and small (16), as its caption and taskbar show them; an image
// the resource lacks is left out.
void SetWindowIcons(HWND window, const wchar_t* name);

}  // namespace framework
