// launch.exe: starts a program with an exact Windows command line, watches
// the top-level windows it shows, and hands back its exit code.
//
// Wine builds a Windows command line of its own from `wine prog.exe ARGS`,
// so quoting and spacing cannot be controlled from the Unix side. This
// helper takes the program's path and its whole command line from the
// environment, where they pass through untouched:
//
//   QM_LAUNCH_APP      path of the program
//   QM_LAUNCH_CMDLINE  the complete command line, program name included
//   QM_LAUNCH_WATCH    "0": do not watch the child's windows (no "window"
//                      lines), so that nothing but the child asks the Wine
//                      server for anything while a benchmark measures it
//
// On stdout, one line each, flushed at once:
//
//   start TICKS             the tick count (GetTickCount, in milliseconds) right
//                           before the child was created: the clock of Wine's
//                           +timestamp trace, so that the child's trace lines
//                           can be timed from its start
//   pid N                   the child runs (N in decimal)
//   window MS {json}        a top-level window of the child appeared or changed
//                           (WindowJson.h, without children); MS is the time in
//                           milliseconds since the start of the look at all
//                           windows that saw it, the same for all changes seen
//                           in one look
//   gone MS HWND            that window no longer exists
//   exit N                  the child ended with code N
//
// The windows are polled every millisecond or so, which catches even a
// window that is shown for a moment only, such as the saver's main window in
// a mode that ends at once. The exit code of this helper is the child's, or
// 255 with a message on stderr when the child could not be started. The
// caller bounds the wait; this helper never gives up on its own.
#include "WindowJson.h"

#include <map>
#include <set>

using namespace qm_e2e;

namespace {

std::wstring Env(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

struct Watch {
    DWORD pid;
    DWORD start;
    DWORD ms;  // of this look
    std::map<HWND, std::string> seen;
    std::set<HWND> now;  // the child's windows in this pass
};

BOOL CALLBACK Look(HWND hwnd, LPARAM lp) {
    auto* watch = reinterpret_cast<Watch*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != watch->pid) return TRUE;
    std::string json;
    // One that went away while it was read is reported gone by this look.
    if (!ReadTopLevel(hwnd, false, &json)) return TRUE;
    watch->now.insert(hwnd);
    auto& last = watch->seen[hwnd];
    if (json != last) {
        last = json;
        std::printf("window %lu %s\n", static_cast<unsigned long>(watch->ms), json.c_str());
        std::fflush(stdout);
    }
    return TRUE;
}

}  // namespace

int main() {
    std::wstring app = Env(L"QM_LAUNCH_APP");
    std::wstring cmdline = Env(L"QM_LAUNCH_CMDLINE");
    if (app.empty() || cmdline.empty()) {
        std::fprintf(stderr, "launch: set QM_LAUNCH_APP and QM_LAUNCH_CMDLINE\n");
        return 255;
    }
    const bool watchWindows = Env(L"QM_LAUNCH_WATCH") != L"0";
    SetEnvironmentVariableW(L"QM_LAUNCH_APP", nullptr);
    SetEnvironmentVariableW(L"QM_LAUNCH_CMDLINE", nullptr);
    SetEnvironmentVariableW(L"QM_LAUNCH_WATCH", nullptr);

    // The child writes to this helper's own standard handles. They are
    // handed over explicitly: a GUI child is given none by itself (Wine 10
    // gives it none; Wine 8 happened to share the console's).
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* const handles[] = {&si.hStdInput, &si.hStdOutput, &si.hStdError};
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        HANDLE h = GetStdHandle(kinds[i]);
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        *handles[i] = h;
    }
    PROCESS_INFORMATION pi{};
    std::wstring buffer = cmdline;  // CreateProcess may write into it
    const DWORD start = GetTickCount();
    if (!CreateProcessW(app.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi)) {
        std::fprintf(stderr, "launch: CreateProcess failed, error %lu\n",
                     static_cast<unsigned long>(GetLastError()));
        return 255;
    }
    std::printf("start %lu\n", static_cast<unsigned long>(start));
    std::printf("pid %lu\n", static_cast<unsigned long>(pi.dwProcessId));
    std::fflush(stdout);

    Watch watch{pi.dwProcessId, GetTickCount(), 0, {}, {}};
    if (!watchWindows) WaitForSingleObject(pi.hProcess, INFINITE);
    while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
        watch.ms = GetTickCount() - watch.start;
        watch.now.clear();
        EnumWindows(Look, reinterpret_cast<LPARAM>(&watch));
        for (auto it = watch.seen.begin(); it != watch.seen.end();) {
            if (watch.now.count(it->first)) {
                ++it;
                continue;
            }
            std::printf("gone %lu %llu\n", static_cast<unsigned long>(watch.ms), Handle(it->first));
            std::fflush(stdout);
            it = watch.seen.erase(it);
        }
    }

    DWORD code = 255;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::printf("exit %lu\n", static_cast<unsigned long>(code));
    std::fflush(stdout);
    return static_cast<int>(code);
}
