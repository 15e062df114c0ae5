// probe.exe: tells, as one JSON object on stdout, what Windows shows in the
// prefix it runs in, so end-to-end tests can look at the saver as the
// system sees it while it runs beside it.
//
//   {"screen":  {"cx", "cy", "virtual": [l, t, r, b], "mode": {"w", "h", "bpp"}},
//    "cursor":  {"flags", "showing", "handle", "x", "y"},
//    "foreground": hwnd,
//    "windows": [top-level windows with their children, see WindowJson.h]}
//
// Windows are listed top to bottom in z-order; message boxes are top-level
// windows of class "#32770" whose Static children carry the texts.
//
// The cursor is what GetCursorInfo reports, which under Wine is the state of
// the foreground window's thread: "showing" false means its show count went
// below zero (ShowCursor(FALSE)); "handle" is the cursor that thread set
// last, 0 also when it never set one, so it proves nothing alone. What the
// X server actually draws is read on the Unix side (tests/harness/xserver.py).
//
// The display mode seen here is the desktop's: a mode that a full-screen
// DirectDraw program sets is visible only inside that program under Wine.
//
// It reads nothing, changes nothing and takes no arguments.
#include "WindowJson.h"

using namespace qm_e2e;

namespace {

BOOL CALLBACK AppendTopLevel(HWND hwnd, LPARAM lp) {
    auto* out = reinterpret_cast<std::string*>(lp);
    std::string json;
    if (!ReadTopLevel(hwnd, true, &json)) return TRUE;  // gone while it was read
    if (out->back() != '[') *out += ",";
    *out += "\n  " + json;
    return TRUE;
}

}  // namespace

int main() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    CURSORINFO ci{};
    ci.cbSize = sizeof ci;
    GetCursorInfo(&ci);

    char buf[640];
    std::snprintf(buf, sizeof buf,
                  "{\"screen\": {\"cx\": %d, \"cy\": %d, \"virtual\": [%d, %d, %d, %d], "
                  "\"mode\": {\"w\": %lu, \"h\": %lu, \"bpp\": %lu}},\n"
                  "\"cursor\": {\"flags\": %lu, \"showing\": %s, \"handle\": %llu, "
                  "\"x\": %ld, \"y\": %ld},\n"
                  "\"foreground\": %llu,\n",
                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                  GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                  GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN),
                  static_cast<unsigned long>(mode.dmPelsWidth),
                  static_cast<unsigned long>(mode.dmPelsHeight),
                  static_cast<unsigned long>(mode.dmBitsPerPel),
                  static_cast<unsigned long>(ci.flags),
                  (ci.flags & CURSOR_SHOWING) ? "true" : "false", Handle(ci.hCursor),
                  ci.ptScreenPos.x, ci.ptScreenPos.y, Handle(GetForegroundWindow()));
    std::string json = buf;
    json += "\"windows\": [";
    EnumWindows(AppendTopLevel, reinterpret_cast<LPARAM>(&json));
    json += "]}\n";

    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fflush(stdout);
    return 0;
}
