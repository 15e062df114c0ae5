// TPalette: a DirectDraw palette as the fault-injecting ddraw.dll hands it
// out (a texture in an 8-bit palettized format gets one).
//
// Does: number, log and forward every IDirectDrawPalette method; a failure
// says DDERR_GENERIC.
// Deliberately does not: log the colours.
#include "Wrapper.h"

namespace faultddraw {

namespace {

class TPalette final : public TWrapper<IDirectDrawPalette> {
 public:
  static IDirectDrawPalette* Wrap(IDirectDrawPalette* real) {
    return TWrapper::Wrap(real, [real] { return new TPalette(real); });
  }

  QM_FORWARD(GetCaps, (LPDWORD caps), (caps))
  QM_FORWARD(GetEntries, (DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries),
             (flags, first, count, entries))
  QM_FORWARD(Initialize, (LPDIRECTDRAW ddraw, DWORD flags, LPPALETTEENTRY entries),
             (ddraw, flags, entries))
  QM_FORWARD(SetEntries, (DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries),
             (flags, first, count, entries))

 private:
  explicit TPalette(IDirectDrawPalette* real) : TWrapper(real, NextName("Palette")) {}
};

}  // namespace

IDirectDrawPalette* WrapPalette(IDirectDrawPalette* real) { return TPalette::Wrap(real); }

IDirectDrawPalette* RealPalette(IDirectDrawPalette* palette) { return TPalette::Real(palette); }

std::string PaletteName(IDirectDrawPalette* palette) { return TPalette::Name(palette); }

}  // namespace faultddraw
