// WindowJson.h: windows as Windows sees them, written as JSON text; shared
// by probe.exe (a snapshot) and launch.exe (the child's windows as they
// change).
//
// A window is {"hwnd", "visible", "style", "rect": [l, t, r, b], "pid",
// "class", "title", "exstyle", "owner"} and, when asked for, "children":
// [{"hwnd", "visible", "style", "rect", "class", "text", "id"}]. Texts are
// read with InternalGetWindowText, which sends no message, so a program that
// hangs cannot hang the reader.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace qm_e2e {

inline std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

inline std::string Quote(const std::wstring& w) {
    std::string out = "\"";
    for (unsigned char c : Utf8(w)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::wstring ClassOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetClassNameW(hwnd, buf, 256);
    return buf;
}

inline std::wstring TextOf(HWND hwnd) {
    wchar_t buf[1024] = {};
    InternalGetWindowText(hwnd, buf, 1024);
    return buf;
}

inline unsigned long long Handle(const void* h) { return reinterpret_cast<unsigned long long>(h); }

// The fields every window has, top-level or child.
inline std::string CommonJson(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "\"hwnd\": %llu, \"visible\": %s, \"style\": %lu, \"rect\": [%ld, %ld, %ld, %ld], "
                  "\"class\": ",
                  Handle(hwnd), IsWindowVisible(hwnd) ? "true" : "false",
                  static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_STYLE)), r.left, r.top,
                  r.right, r.bottom);
    std::string json = buf;
    json += Quote(ClassOf(hwnd));
    return json;
}

inline BOOL CALLBACK AppendChild(HWND hwnd, LPARAM lp) {
    auto* out = reinterpret_cast<std::string*>(lp);
    if (out->back() != '[') *out += ", ";
    // Appended piece by piece: GCC 12 warns falsely about "{" + std::string.
    *out += '{';
    *out += CommonJson(hwnd);
    *out += ", \"text\": " + Quote(TextOf(hwnd));
    *out += ", \"id\": " + std::to_string(GetDlgCtrlID(hwnd)) + "}";
    return TRUE;
}

inline std::string TopLevelJson(HWND hwnd, bool with_children) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::string json = "{";
    json += CommonJson(hwnd);
    json += ", \"pid\": " + std::to_string(pid);
    json += ", \"title\": " + Quote(TextOf(hwnd));
    json += ", \"exstyle\": " +
            std::to_string(static_cast<unsigned long>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
    json += ", \"owner\": " + std::to_string(Handle(GetWindow(hwnd, GW_OWNER)));
    if (with_children) {
        json += ", \"children\": [";
        EnumChildWindows(hwnd, AppendChild, reinterpret_cast<LPARAM>(&json));
        json += "]";
    }
    return json + "}";
}

// TopLevelJson of a window that still exists once it has been read. The
// fields are read one by one, so a window destroyed meanwhile would show the
// state it had before beside the empty fields of a window that is gone (a
// visible window without a title, say): such a look says nothing.
inline bool ReadTopLevel(HWND hwnd, bool with_children, std::string* json) {
    *json = TopLevelJson(hwnd, with_children);
    return IsWindow(hwnd) != FALSE;
}

}  // namespace qm_e2e
