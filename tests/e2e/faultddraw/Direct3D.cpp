// TDirect3D7: the Direct3D interface of the display object as the
// fault-injecting ddraw.dll hands it out.
//
// Does: number, log and forward every IDirect3D7 method; unwrap the render
// target passed to CreateDevice and wrap the device it makes. A failure says
// DDERR_GENERIC.
// Deliberately does not: wrap vertex buffers (the program makes none; they
// pass through as the system's objects).
#include "Wrapper.h"

namespace faultddraw {

namespace {

class TDirect3D7 final : public TWrapper<IDirect3D7> {
 public:
  static IDirect3D7* Wrap(IDirect3D7* real) {
    return TWrapper::Wrap(real, [real] { return new TDirect3D7(real); });
  }

  HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID device, IDirectDrawSurface7* target,
                                         IDirect3DDevice7** out) override {
    TCall call(name_, "CreateDevice",
               "device=" + IidText(device) + " target=" + SurfaceName(target));
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirect3DDevice7* made = nullptr;
    const HRESULT result = real_->CreateDevice(device, RealSurface(target), &made);
    return HandOut(call, result, made, out, WrapDevice, DeviceName);
  }

  HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID device,
                                               LPD3DENUMPIXELFORMATSCALLBACK callback,
                                               void* context) override {
    TCall call(name_, "EnumZBufferFormats", "device=" + IidText(device));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->EnumZBufferFormats(device, callback, context));
  }

  QM_FORWARD(EnumDevices, (LPD3DENUMDEVICESCALLBACK7 callback, void* context), (callback, context))
  QM_FORWARD(CreateVertexBuffer,
             (D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** buffer, DWORD flags),
             (desc, buffer, flags))
  QM_FORWARD(EvictManagedTextures, (), ())

 private:
  explicit TDirect3D7(IDirect3D7* real) : TWrapper(real, NextName("Direct3D")) {}
};

}  // namespace

IDirect3D7* WrapDirect3D(IDirect3D7* real) { return TDirect3D7::Wrap(real); }

std::string Direct3DName(IDirect3D7* object) { return TDirect3D7::Name(object); }

}  // namespace faultddraw
