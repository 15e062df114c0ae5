// TClipper: a DirectDraw clipper as the fault-injecting ddraw.dll hands it
// out (the display component clips its copy to the window with one when it
// draws in a window).
//
// Does: number, log and forward every IDirectDrawClipper method; a failure
// says DDERR_GENERIC.
// Deliberately does not: log the window handle or the clip list.
#include "Wrapper.h"

namespace faultddraw {

namespace {

class TClipper final : public TWrapper<IDirectDrawClipper> {
 public:
  static IDirectDrawClipper* Wrap(IDirectDrawClipper* real) {
    return TWrapper::Wrap(real, [real] { return new TClipper(real); });
  }

  QM_FORWARD(GetClipList, (LPRECT rect, LPRGNDATA list, LPDWORD size), (rect, list, size))
  QM_FORWARD(GetHWnd, (HWND* window), (window))
  QM_FORWARD(Initialize, (LPDIRECTDRAW ddraw, DWORD flags), (ddraw, flags))
  QM_FORWARD(IsClipListChanged, (BOOL* changed), (changed))
  QM_FORWARD(SetClipList, (LPRGNDATA list, DWORD flags), (list, flags))
  QM_FORWARD(SetHWnd, (DWORD flags, HWND window), (flags, window))

 private:
  explicit TClipper(IDirectDrawClipper* real) : TWrapper(real, NextName("Clipper")) {}
};

}  // namespace

IDirectDrawClipper* WrapClipper(IDirectDrawClipper* real) { return TClipper::Wrap(real); }

IDirectDrawClipper* RealClipper(IDirectDrawClipper* clipper) { return TClipper::Real(clipper); }

std::string ClipperName(IDirectDrawClipper* clipper) { return TClipper::Name(clipper); }

}  // namespace faultddraw
