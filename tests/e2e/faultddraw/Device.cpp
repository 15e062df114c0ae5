// TDevice7: the 3D device as the fault-injecting ddraw.dll hands it out.
//
// Does: number, log and forward every IDirect3DDevice7 method; unwrap the
// surfaces passed to it (textures, render targets) and wrap those it hands
// out. A draw's log line tells its vertex count, its index count, the
// largest index and how many indices lie at or above the vertex count, so
// that the log shows whether a draw reads outside its vertices. A failure
// says DDERR_GENERIC.
// Deliberately does not: log matrices, colours of materials and lights, or
// anything else that changes from frame to frame: the calls of every frame
// are described alike.
#include "Wrapper.h"

namespace faultddraw {

namespace {

// "vertices=V indices=I maxindex=M outofrange=O"; a draw without an index
// array has no largest index and reads vertices 0 to V-1.
std::string DrawArguments(D3DPRIMITIVETYPE type, DWORD fvf, DWORD vertexCount, const WORD* indices,
                          DWORD indexCount) {
  // Stays "none" when there is no index array or it is empty, so the log tells such a draw apart
  // from one whose largest index is really 0.
  std::string largest = "none";
  unsigned long outOfRange = 0;
  // Both tests are needed: the pointer test keeps the loop from reading a null array, and the
  // count test keeps an empty array from being logged as maxindex=0.
  if (indices && indexCount > 0) {
    // Zero is a sound start because a WORD has no negative values and at least one index follows.
    // With vertexCount 4 and indices 0, 2, 5, 5 the loop ends with top 5 and outOfRange 2.
    WORD top = 0;
    for (DWORD i = 0; i < indexCount; ++i) {
      if (indices[i] > top) top = indices[i];
      // Vertices are numbered from 0, so an index equal to vertexCount is already one past the
      // end. Each occurrence counts, not each distinct index, and with vertexCount 0 every index
      // is out of range.
      if (indices[i] >= vertexCount) ++outOfRange;
    }
    largest = std::to_string(top);
  }
  // Without an index array the count is logged as 0, whatever indexCount says. An indexed draw of
  // 4 vertices with indices 0, 2, 5, 5 ends in "vertices=4 indices=4 maxindex=5 outofrange=2".
  return Printf("type=%d fvf=0x%lx vertices=%lu indices=%lu maxindex=", static_cast<int>(type), fvf,
                vertexCount, indices ? indexCount : 0UL) +
         largest + Printf(" outofrange=%lu", outOfRange);
}

// Each method written out here builds one TCall, which numbers the call and settles its fate
// before the system sees it, and then ends in exactly one Fail or Done, which writes the log line.
// Building a second TCall in a method would shift the numbers that QM_FAULT_CALL refers to. The
// descriptions also serve as keys: QM_FAULT_CALL=N+ fails later calls only if their text equals
// that of call N, so adding a changing value to one narrows what such a setting hits.
class TDevice7 final : public TWrapper<IDirect3DDevice7> {
 public:
  // The constructor is private, so wrappers are made through this factory, which TWrapper::Wrap
  // receives together with the system's object.
  static IDirect3DDevice7* Wrap(IDirect3DDevice7* real) {
    return TWrapper::Wrap(real, [real] { return new TDevice7(real); });
  }

  // The system writes into a local pointer rather than into `out`, so its bare object is not what
  // the program is given directly; HandOut gets it along with the functions that wrap and name a
  // Direct3D interface.
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D7** out) override {
    TCall call(name_, "GetDirect3D");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirect3D7* got = nullptr;
    const HRESULT result = real_->GetDirect3D(&got);
    return HandOut(call, result, got, out, WrapDirect3D, Direct3DName);
  }

  // The log names the surface as the program knows it, while the system gets the object behind it,
  // since it cannot work with a wrapper of ours. The flags are forwarded but not logged.
  HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) override {
    TCall call(name_, "SetRenderTarget", "target=" + SurfaceName(surface));
    // Only one branch of the conditional runs, so a call chosen to fail leaves the device's state
    // untouched.
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->SetRenderTarget(RealSurface(surface), flags));
  }

  // "target" is the kind given for the surface handed out, in the place where CreateSurface passes
  // the result of SurfaceKind.
  HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface7** out) override {
    TCall call(name_, "GetRenderTarget");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawSurface7* got = nullptr;
    const HRESULT result = real_->GetRenderTarget(&got);
    return HandSurface(call, result, got, "target", out);
  }

  HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour,
                                  D3DVALUE z, DWORD stencil) override {
    // Only the first rectangle is described, and it is read only if the count is not zero and the
    // array exists. Two clears that differ just in their second rectangle therefore have the same
    // description.
    const std::string first = count && rects ? Printf("%ld,%ld,%ld,%ld", rects[0].x1, rects[0].y1,
                                                      rects[0].x2, rects[0].y2)
                                             : "none";
    TCall call(name_, "Clear",
               Printf("count=%lu rect=", count) + first +
                   Printf(" flags=0x%lx colour=0x%08lx z=%g stencil=%lu", flags, colour,
                          static_cast<double>(z), stencil));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->Clear(count, rects, flags, colour, z, stencil));
  }

  // The matrix is left out of the text, so setting the same transform state in each frame gives
  // the same description however the matrix moves.
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
    TCall call(name_, "SetTransform", Printf("state=%d", static_cast<int>(state)));
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->SetTransform(state, matrix));
  }

  // A null viewport is logged as "none" and still forwarded, which leaves the verdict on it to the
  // system.
  HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT7* viewport) override {
    TCall call(name_, "SetViewport",
               viewport ? Printf("at=%lu,%lu size=%lux%lu z=%g..%g", viewport->dwX, viewport->dwY,
                                 viewport->dwWidth, viewport->dwHeight,
                                 static_cast<double>(viewport->dvMinZ),
                                 static_cast<double>(viewport->dvMaxZ))
                        : "none");
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->SetViewport(viewport));
  }

  // A missing light is logged as type=0 instead of being read.
  HRESULT STDMETHODCALLTYPE SetLight(DWORD index, D3DLIGHT7* light) override {
    TCall call(name_, "SetLight",
               Printf("index=%lu type=%d", index, light ? static_cast<int>(light->dltType) : 0));
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->SetLight(index, light));
  }

  // The value is logged as raw bits, since one DWORD carries numbers, flags and floats alike: a
  // state set to the float 1.0 shows as value=0x3f800000. State and value are both part of the
  // description, so a repeating fault set on one value does not hit the same state with another.
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    TCall call(name_, "SetRenderState",
               Printf("state=%d value=0x%lx", static_cast<int>(state), value));
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->SetRenderState(state, value));
  }

  HRESULT STDMETHODCALLTYPE PreLoad(IDirectDrawSurface7* surface) override {
    TCall call(name_, "PreLoad", "texture=" + SurfaceName(surface));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->PreLoad(RealSurface(surface)));
  }

  // Passing no index array makes the line end in "indices=0 maxindex=none outofrange=0".
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices,
                                          DWORD vertexCount, DWORD flags) override {
    TCall call(name_, "DrawPrimitive", DrawArguments(type, fvf, vertexCount, nullptr, 0));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->DrawPrimitive(type, fvf, vertices, vertexCount, flags));
  }

  // The indices are scanned while the description is built, before the choice to fail is made. The
  // array must therefore hold indexCount readable entries even for a draw that never reaches the
  // system, and each logged draw costs one pass over it.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices,
                                                 DWORD vertexCount, WORD* indices, DWORD indexCount,
                                                 DWORD flags) override {
    TCall call(name_, "DrawIndexedPrimitive",
               DrawArguments(type, fvf, vertexCount, indices, indexCount));
    // Done's argument is evaluated first, so the log line is written after the system's draw has
    // returned; it needs the result.
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->DrawIndexedPrimitive(type, fvf, vertices, vertexCount,
                                                                indices, indexCount, flags));
  }

  HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirectDrawSurface7** out) override {
    TCall call(name_, "GetTexture", Printf("stage=%lu", stage));
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawSurface7* got = nullptr;
    const HRESULT result = real_->GetTexture(stage, &got);
    return HandSurface(call, result, got, "texture", out);
  }

  // The stage is part of the description, so a fault can be aimed at one stage with a pattern such
  // as "*SetTexture stage=1 *".
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirectDrawSurface7* surface) override {
    TCall call(name_, "SetTexture", Printf("stage=%lu texture=", stage) + SurfaceName(surface));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->SetTexture(stage, RealSurface(surface)));
  }

  // Both surfaces have to be unwrapped. The point, the rectangle and the flags are not logged, so
  // loads between the same two surfaces are described alike.
  HRESULT STDMETHODCALLTYPE Load(IDirectDrawSurface7* destination, POINT* at,
                                 IDirectDrawSurface7* source, RECT* sourceRect,
                                 DWORD flags) override {
    TCall call(name_, "Load", "dst=" + SurfaceName(destination) + " src=" + SurfaceName(source));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->Load(RealSurface(destination), at, RealSurface(source),
                                                sourceRect, flags));
  }

  // The BOOL is logged as it was passed, not reduced to 0 or 1, so an odd true value stays
  // visible.
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, BOOL enable) override {
    TCall call(name_, "LightEnable",
               Printf("index=%lu enable=0x%lx", index, static_cast<unsigned long>(enable)));
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->LightEnable(index, enable));
  }

  // The methods from here on neither take nor hand out a surface, so their arguments can go to the
  // system unchanged. A method with a surface parameter needs a body of its own, like those above,
  // to unwrap or wrap it. The strided and vertex buffer draws are forwarded here too, so
  // DrawArguments does not scan their indices.
  QM_FORWARD(GetCaps, (D3DDEVICEDESC7* desc), (desc))
  QM_FORWARD(EnumTextureFormats, (LPD3DENUMPIXELFORMATSCALLBACK callback, void* context),
             (callback, context))
  QM_FORWARD(BeginScene, (), ())
  QM_FORWARD(EndScene, (), ())
  QM_FORWARD(GetTransform, (D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix), (state, matrix))
  QM_FORWARD(MultiplyTransform, (D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix), (state, matrix))
  QM_FORWARD(GetViewport, (D3DVIEWPORT7* viewport), (viewport))
  QM_FORWARD(SetMaterial, (D3DMATERIAL7* material), (material))
  QM_FORWARD(GetMaterial, (D3DMATERIAL7* material), (material))
  QM_FORWARD(GetLight, (DWORD index, D3DLIGHT7* light), (index, light))
  QM_FORWARD(GetRenderState, (D3DRENDERSTATETYPE state, LPDWORD value), (state, value))
  QM_FORWARD(BeginStateBlock, (), ())
  QM_FORWARD(EndStateBlock, (LPDWORD block), (block))
  QM_FORWARD(SetClipStatus, (D3DCLIPSTATUS* status), (status))
  QM_FORWARD(GetClipStatus, (D3DCLIPSTATUS* status), (status))
  QM_FORWARD(DrawPrimitiveStrided,
             (D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA* data, DWORD count,
              DWORD flags),
             (type, fvf, data, count, flags))
  QM_FORWARD(DrawIndexedPrimitiveStrided,
             (D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA* data, DWORD count,
              WORD* indices, DWORD indexCount, DWORD flags),
             (type, fvf, data, count, indices, indexCount, flags))
  QM_FORWARD(DrawPrimitiveVB,
             (D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD start, DWORD count,
              DWORD flags),
             (type, buffer, start, count, flags))
  QM_FORWARD(DrawIndexedPrimitiveVB,
             (D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer, DWORD start, DWORD count,
              WORD* indices, DWORD indexCount, DWORD flags),
             (type, buffer, start, count, indices, indexCount, flags))
  QM_FORWARD(ComputeSphereVisibility,
             (D3DVECTOR* centres, D3DVALUE* radii, DWORD count, DWORD flags, DWORD* result),
             (centres, radii, count, flags, result))
  QM_FORWARD(GetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value),
             (stage, state, value))
  QM_FORWARD(SetTextureStageState, (DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value),
             (stage, state, value))
  QM_FORWARD(ValidateDevice, (LPDWORD passes), (passes))
  QM_FORWARD(ApplyStateBlock, (DWORD block), (block))
  QM_FORWARD(CaptureStateBlock, (DWORD block), (block))
  QM_FORWARD(DeleteStateBlock, (DWORD block), (block))
  QM_FORWARD(CreateStateBlock, (D3DSTATEBLOCKTYPE type, LPDWORD block), (type, block))
  QM_FORWARD(GetLightEnable, (DWORD index, BOOL* enable), (index, enable))
  QM_FORWARD(SetClipPlane, (DWORD index, D3DVALUE* plane), (index, plane))
  QM_FORWARD(GetClipPlane, (DWORD index, D3DVALUE* plane), (index, plane))
  QM_FORWARD(GetInfo, (DWORD id, void* info, DWORD size), (id, info, size))

 private:
  // The name given here is what the methods above pass to TCall, so it opens the description of
  // each of their calls.
  explicit TDevice7(IDirect3DDevice7* real) : TWrapper(real, NextName("Device")) {}
};

}  // namespace

// The class is local to this file; this function and DeviceName are what CreateDevice in
// Direct3D.cpp passes to HandOut.
IDirect3DDevice7* WrapDevice(IDirect3DDevice7* real) { return TDevice7::Wrap(real); }

std::string DeviceName(IDirect3DDevice7* device) { return TDevice7::Name(device); }

}  // namespace faultddraw
