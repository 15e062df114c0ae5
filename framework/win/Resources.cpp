/*
 * Looks up raw data, strings and icons in the module that started the process. Missing raw data
 * throws, while a missing string or icon is passed over without an error.
 */
#include "framework/win/Resources.h"

#include <stdexcept>
#include <utility>

#include "framework/win/Win32Text.h"

namespace framework {

std::string_view ResourceBytes(const wchar_t* name) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) throw std::runtime_error("Resource " + Narrow(name) + " not found");
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) throw std::runtime_error("Resource " + Narrow(name) + " not found");
  // The view points into the loaded module: nothing is copied, the caller frees nothing, and it
  // stays valid while the module is loaded.
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, info));
}

std::string LoadResString(UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW hands out a read-only pointer into
  // the resource itself, so no length limit applies.
  const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  // Strings in a string table have no terminating null, so the returned length n has to bound the
  // text.
  return n > 0 && text ? Narrow(std::wstring_view(text, static_cast<std::size_t>(n))) : std::string();
}

void SetWindowIcons(HWND window, const wchar_t* name) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (auto [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
    if (auto icon = LoadImageW(instance, name, IMAGE_ICON, size, size, 0))
      SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

}  // namespace framework
