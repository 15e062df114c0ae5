#include "CallLog.h"

#include <d3d.h>
#include <ddraw.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace faultddraw {

namespace {

std::string Env(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

struct TNamedResult {
  HRESULT code;
  const char* name;
};

// The results this program meets; others are written in hexadecimal.
constexpr TNamedResult NamedResults[] = {
    {DD_OK, "DD_OK"},
    {S_FALSE, "S_FALSE"},
    {DDERR_GENERIC, "DDERR_GENERIC"},
    {DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {DDERR_OUTOFMEMORY, "DDERR_OUTOFMEMORY"},
    {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
    {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
    {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET"},
    {DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED"},
    {DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {DDERR_CANNOTATTACHSURFACE, "DDERR_CANNOTATTACHSURFACE"},
    {DDERR_SURFACEALREADYATTACHED, "DDERR_SURFACEALREADYATTACHED"},
    {DDERR_SURFACENOTATTACHED, "DDERR_SURFACENOTATTACHED"},
    {DDERR_INVALIDCAPS, "DDERR_INVALIDCAPS"},
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {DDERR_INVALIDRECT, "DDERR_INVALIDRECT"},
    {DDERR_WASSTILLDRAWING, "DDERR_WASSTILLDRAWING"},
    {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
    {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {D3DERR_SCENE_BEGIN_FAILED, "D3DERR_SCENE_BEGIN_FAILED"},
    {D3DERR_SCENE_END_FAILED, "D3DERR_SCENE_END_FAILED"},
};

// The result named `name`, or S_OK for a name not known.
HRESULT NamedResult(const std::string& name) {
  for (const TNamedResult& named : NamedResults)
    if (name == named.name) return named.code;
  return S_OK;
}

// Whether a description matches a pattern in which `*` stands for any text.
bool Matches(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  if (*pattern == '*') return Matches(pattern + 1, text) || (*text && Matches(pattern, text + 1));
  return *pattern == *text && Matches(pattern + 1, text + 1);
}

// The calls to fail, as the environment asks:
//   QM_FAULT_CALL=N    call number N
//   QM_FAULT_CALL=N+   call number N and every later call described as it is
//   QM_FAULT_CALL=N,M  each of the calls listed (each may end in +)
//   QM_FAULT_CALL=N=R  call number N, returning the result named R
//   QM_FAULT_MATCH=P   every call whose description matches the pattern P
//                      (P|Q: either pattern)
//   QM_FAULT_TIMES=J   with QM_FAULT_MATCH: only the first J calls that match
class TFaultChoice {
 public:
  TFaultChoice(const std::string& calls, std::string match, const std::string& times)
      : match_(std::move(match)), times_(times.empty() ? -1 : std::strtol(times.c_str(), nullptr, 10)) {
    for (const char* p = calls.c_str(); *p;) {
      char* end = nullptr;
      const long number = std::strtol(p, &end, 10);
      if (end == p) break;
      TChosen chosen{number, *end == '+', {}, S_OK};
      p = end + (*end == '+');
      if (*p == '=') {
        const char* name = ++p;
        while (*p && *p != ',') ++p;
        chosen.result = NamedResult(std::string(name, p));
      }
      chosen_.push_back(chosen);
      p += (*p == ',');
    }
  }

  // Whether the call fails; `result` is then the result asked for, or S_OK
  // for the call's own failure.
  bool Fails(long call, const std::string& description, HRESULT& result) {
    bool fails = times_ != 0 && MatchesOne(description);
    if (fails && times_ > 0) --times_;
    result = S_OK;
    for (TChosen& chosen : chosen_) {
      if (call == chosen.number) chosen.description = description;
      if (call == chosen.number ||
          (chosen.repeat && call > chosen.number && description == chosen.description)) {
        fails = true;
        if (chosen.result != S_OK) result = chosen.result;
      }
    }
    return fails;
  }

 private:
  struct TChosen {
    long number;
    bool repeat;
    std::string description;  // once the call was made
    HRESULT result;
  };
  // Whether the description matches one of the patterns, which `|` parts.
  bool MatchesOne(const std::string& description) const {
    for (std::size_t from = 0; from < match_.size();) {
      std::size_t to = match_.find('|', from);
      if (to == std::string::npos) to = match_.size();
      if (Matches(match_.substr(from, to - from).c_str(), description.c_str())) return true;
      from = to + 1;
    }
    return false;
  }

  std::vector<TChosen> chosen_;
  std::string match_;
  long times_;  // matching calls still to fail; -1: all
};

class TLog {
 public:
  TLog() {
    InitializeCriticalSection(&lock_);
    const std::string path = Env("QM_FAULT_LOG");
    if (!path.empty())
      file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    Write("# faultddraw: QM_FAULT_CALL=" + Env("QM_FAULT_CALL") +
          " QM_FAULT_MATCH=" + Env("QM_FAULT_MATCH") +
          " QM_FAULT_TIMES=" + Env("QM_FAULT_TIMES") + " QM_FAULT_UNREAD=" + Env("QM_FAULT_UNREAD"));
  }

  // Numbers a call and decides whether it fails.
  long Begin(const std::string& description, bool& fails, HRESULT& result) {
    EnterCriticalSection(&lock_);
    const long number = ++calls_;
    fails = fault_.Fails(number, description, result);
    LeaveCriticalSection(&lock_);
    return number;
  }

  void Write(const std::string& line) {
    if (file_ == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    EnterCriticalSection(&lock_);
    DWORD written = 0;
    WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    LeaveCriticalSection(&lock_);
  }

 private:
  CRITICAL_SECTION lock_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  long calls_ = 0;
  TFaultChoice fault_{Env("QM_FAULT_CALL"), Env("QM_FAULT_MATCH"), Env("QM_FAULT_TIMES")};
};

// Made on first use and never destroyed: wrappers may still log while the
// process takes its DLLs down.
TLog& Log() {
  static TLog* log = new TLog;
  return *log;
}



std::string ResultText(HRESULT result) {
  for (const TNamedResult& named : NamedResults)
    if (named.code == result) return named.name;
  return Printf("0x%08lX", static_cast<unsigned long>(result));
}

}  // namespace

TCall::TCall(const std::string& object, const char* method, const std::string& arguments)
    : description_(object + " " + method + (arguments.empty() ? "" : " " + arguments)) {
  number_ = Log().Begin(description_, fails_, result_);
}

HRESULT TCall::Fail(HRESULT code) {
  if (result_ != S_OK) code = result_;
  Write(code, {}, true);
  return code;
}

HRESULT TCall::Done(HRESULT result, const std::string& made) {
  Write(result, made, false);
  return result;
}

void TCall::Write(HRESULT result, const std::string& made, bool injected) {
  Log().Write(Printf("%ld ", number_) + description_ + " = " + ResultText(result) +
              (made.empty() ? "" : " -> " + made) + (injected ? " injected" : ""));
}

void LogCount(const std::string& object, const char* method, ULONG count) {
  Log().Write("- " + object + " " + method + " = " + std::to_string(count));
}

bool HoldsDirectDraw() { return !Env("QM_FAULT_HOLD").empty(); }

bool LeavesDisplayUnread() { return !Env("QM_FAULT_UNREAD").empty(); }

void LogNote(const std::string& text) { Log().Write("# " + text); }

std::string Printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string GuidText(const GUID& g) {
  return Printf("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

std::string IidText(REFIID iid) {
  struct TNamedIid {
    const GUID* iid;
    const char* name;
  };
  static const TNamedIid named[] = {
      {&IID_IUnknown, "IUnknown"},
      {&IID_IDirectDraw7, "IDirectDraw7"},
      {&IID_IDirectDrawSurface7, "IDirectDrawSurface7"},
      {&IID_IDirect3D7, "IDirect3D7"},
      {&IID_IDirect3DTnLHalDevice, "TnLHalDevice"},
      {&IID_IDirect3DHALDevice, "HALDevice"},
      {&IID_IDirect3DRGBDevice, "RGBDevice"},
      {&IID_IDirect3DRefDevice, "RefDevice"},
      {&IID_IDirect3DMMXDevice, "MMXDevice"},
  };
  for (const TNamedIid& n : named)
    if (IsEqualGUID(iid, *n.iid)) return n.name;
  return GuidText(iid);
}

std::string RectText(const RECT* rect) {
  return rect ? Printf("%ld,%ld,%ld,%ld", rect->left, rect->top, rect->right, rect->bottom) : "all";
}

}  // namespace faultddraw
