// recorder.exe: stands in for the e-mail program and the browser in the
// About dialog's end-to-end tests. Registered in the test's own Wine prefix
// as the command of the mailto, http and https links:
//
//   "Z:\...\recorder.exe" "Z:\...\links.txt" "%1"
//
// it appends the link it was given, exactly as it arrived (UTF-8), as one
// line to the file named first, and ends. It shows no window.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  // No link at all is recorded as an empty line, so that a call shows.
  const std::string line = (argc >= 3 ? Utf8(argv[2]) : std::string()) + "\n";
  HANDLE file = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  LocalFree(argv);
  return ok && written == line.size() ? 0 : 1;
}
