// ddraw.dll, fault-injecting: a stand-in for the system's DirectDraw that a
// program finds beside itself, for the end-to-end fault sweep. Never shipped.
//
// It exports what the saver takes from ddraw.dll (DirectDrawCreateEx and
// DirectDrawEnumerateExA), loads the system's ddraw.dll and forwards every
// call to it, through wrappers of every object it
// hands out: IDirectDraw7, IDirectDrawSurface7, IDirectDrawClipper,
// IDirectDrawPalette, IDirect3D7 and IDirect3DDevice7. Wrapped objects that
// the program passes back go to the system unwrapped.
//
// The saver loads ddraw.dll from the system folder only, so the tests put it
// there in their Wine prefix, the system's own aside under another name
// (QM_FAULT_SYSTEM_DDRAW), and tell Wine to prefer it to the built-in one:
//   WINEDLLOVERRIDES="ddraw=n,b"
// A program that imports ddraw.dll also finds it beside itself.
//
// Environment:
//   QM_FAULT_SYSTEM_DDRAW=PATH  the system's ddraw.dll, where this one
//                       took its place (default: the system folder's)
//   QM_FAULT_LOG=PATH   the log of every call, written line by line
//   QM_FAULT_CALL=N     call number N fails
//   QM_FAULT_CALL=N+    call N fails, and so does every later call with the
//                       same description (one call of every frame, say)
//   QM_FAULT_CALL=N,M   each of the calls listed fails (each may end in +)
//   QM_FAULT_MATCH=P    every call whose description matches P fails, where
//                       `*` in P stands for any text (for the calls at the
//                       end, whose numbers depend on how many frames ran,
//                       and for a step that tries several times);
//                       P|Q: every call that matches either
//   QM_FAULT_CALL=N=R   call N fails with the result named R (such as
//                       DDERR_GENERIC) instead of its own failure
//   QM_FAULT_HOLD=1     the system's DirectDraw objects are kept to the end
//                       of the process, so what the system does when one
//                       goes away (such as giving the display mode back) is
//                       not done, and the normal cooperative level is set
//                       through the first DirectDraw interface, which leaves
//                       the mode as it is; the counts logged leave the held
//                       reference out
//   QM_FAULT_TIMES=J    with QM_FAULT_MATCH: only the first J calls that
//                       match fail (the first J tries of a step)
//   QM_FAULT_UNREAD=1   a primary surface failing on purpose fails as Wine
//                       10's does after a failed read of the display
//                       configuration: until the program sets its window
//                       station, its EnumDisplaySettings(Ex)W answer no mode
//                       and a primary surface fails again (DirectDraw.cpp)
// A failing call does nothing and returns what a failure of it would:
// DDERR_OUTOFVIDEOMEMORY for CreateSurface, DDERR_SURFACELOST for IsLost,
// Blt and a texture's Lock, E_NOINTERFACE for QueryInterface, DDERR_GENERIC
// for any other; objects it would hand out are none.
//
// The log, one line per call, in the order of the calls:
//
//   N OBJECT METHOD [ARGUMENT ...] = RESULT [-> MADE] [injected]
//   - OBJECT AddRef|Release = COUNT
//   # NOTE
//
// Among the notes, what the system listed to the program, which tells the
// tests which fallbacks the program has:
//
//   # listed driver primary|{GUID}     DirectDrawEnumerateExA, each driver
//   # listed mode WxHxBPP              EnumDisplayModes, each mode
//
//   N         the call's number, from 1 at process start; every method and
//             export that returns an HRESULT counts
//   OBJECT    "ddraw" for the exports, else the wrapper's name: Kind#K, the
//             K-th object of its kind, with a surface's role in brackets:
//             DirectDraw#1, Direct3D#1, Device#1, Clipper#1, Palette#1,
//             Surface#2(primary), Surface#3(back), Surface#4(zbuffer),
//             Surface#5(texture)
//   ARGUMENT  NAME=VALUE, no spaces: flags in hexadecimal, surfaces by
//             their names, rectangles as left,top,right,bottom ("all" for
//             none), a mode as WxHxBPP; nothing that changes from run to
//             run or from frame to frame (no handles, pointers, matrices)
//   RESULT    the HRESULT's name (DD_OK, DDERR_SURFACELOST, ...) or 0xXXXXXXXX
//   MADE      the object the call handed out ("none" when it failed)
//   injected  the call was made to fail; the system was not called
//   COUNT     the count the system's AddRef or Release returned; these two
//             are not numbered and never fail
//
// "OBJECT METHOD [ARGUMENT ...]" is the call's description, which
// QM_FAULT_CALL=N+ and QM_FAULT_MATCH compare. The draws describe what they
// read:
//
//   Device#1 DrawIndexedPrimitive type=4 fvf=0x112 vertices=4096 indices=23814
//       maxindex=4095 outofrange=0
//   Device#1 DrawPrimitive type=5 fvf=0x1e2 vertices=1300 indices=0
//       maxindex=none outofrange=0
//
// (one line each in the log): the vertex count, the index count, the largest
// index and how many indices are at or above the vertex count.
#include "Wrapper.h"

namespace faultddraw {

namespace {

// The system's ddraw.dll, loaded on the first call: loading a library while
// this one is being loaded is not allowed. Where this DLL took its place in
// the system folder, QM_FAULT_SYSTEM_DDRAW names where it was put aside.
HMODULE SystemDDraw() {
  static HMODULE system = [] {
    wchar_t path[MAX_PATH];
    const DWORD given = GetEnvironmentVariableW(L"QM_FAULT_SYSTEM_DDRAW", path, MAX_PATH);
    if (given == 0 || given >= MAX_PATH) {
      const UINT n = GetSystemDirectoryW(path, MAX_PATH);
      if (n == 0 || n > MAX_PATH - 12) return HMODULE{};
      lstrcatW(path, L"\\ddraw.dll");
    }
    HMODULE module = LoadLibraryW(path);
    if (!module) LogNote("the system's ddraw.dll cannot be loaded");
    return module;
  }();
  return system;
}

template <typename Function>
Function SystemExport(const char* name) {
  HMODULE system = SystemDDraw();
  return system ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(system, name)))
                : nullptr;
}

std::string DriverText(const GUID* driver) {
  const auto value = reinterpret_cast<ULONG_PTR>(driver);
  if (value == 0) return "primary";
  if (value == DDCREATE_HARDWAREONLY) return "hardwareonly";
  if (value == DDCREATE_EMULATIONONLY) return "emulationonly";
  return GuidText(*driver);
}

}  // namespace

void* WrapQueried(REFIID iid, void* got, std::string& made) {
  if (IsEqualGUID(iid, IID_IDirectDraw7)) {
    auto* ddraw = WrapDirectDraw(static_cast<IDirectDraw7*>(got));
    made = DirectDrawName(ddraw);
    return ddraw;
  }
  if (IsEqualGUID(iid, IID_IDirect3D7)) {
    auto* d3d = WrapDirect3D(static_cast<IDirect3D7*>(got));
    made = Direct3DName(d3d);
    return d3d;
  }
  if (IsEqualGUID(iid, IID_IDirectDrawSurface7)) {
    auto* surface = WrapSurface(static_cast<IDirectDrawSurface7*>(got), "queried");
    made = SurfaceName(surface);
    return surface;
  }
  made = "unwrapped";
  return got;
}

}  // namespace faultddraw

using namespace faultddraw;

extern "C" HRESULT WINAPI DirectDrawCreateEx(GUID* driver, LPVOID* out, REFIID iid,
                                             IUnknown* outer) {
  TCall call("ddraw", "DirectDrawCreateEx",
             "driver=" + DriverText(driver) + " iid=" + IidText(iid));
  if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
  using TCreate = HRESULT(WINAPI*)(GUID*, LPVOID*, REFIID, IUnknown*);
  const auto create = SystemExport<TCreate>("DirectDrawCreateEx");
  if (!create) return Nothing(out, call.Done(DDERR_GENERIC));
  void* got = nullptr;
  const HRESULT result = create(driver, &got, iid, outer);
  std::string made = "none";
  if (SUCCEEDED(result)) got = WrapQueried(iid, got, made);
  if (out) *out = SUCCEEDED(result) ? got : nullptr;
  return call.Done(result, made);
}

extern "C" HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context,
                                                 DWORD flags) {
  TCall call("ddraw", "DirectDrawEnumerateExA", Printf("flags=0x%lx", flags));
  if (call.Fails()) return call.Fail(DDERR_GENERIC);
  using TEnumerate = HRESULT(WINAPI*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD);
  const auto enumerate = SystemExport<TEnumerate>("DirectDrawEnumerateExA");
  struct TListing {
    LPDDENUMCALLBACKEXA callback;
    LPVOID context;
  } listing{callback, context};
  auto noted = [](GUID* guid, LPSTR description, LPSTR name, LPVOID context,
                  HMONITOR monitor) -> BOOL {
    LogNote("listed driver " + DriverText(guid));
    auto* listing = static_cast<TListing*>(context);
    return listing->callback(guid, description, name, listing->context, monitor);
  };
  return call.Done(enumerate ? enumerate(noted, &listing, flags) : DDERR_GENERIC);
}
