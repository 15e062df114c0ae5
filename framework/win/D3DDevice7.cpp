/*
 * Passes the scene's drawing calls on to a Direct3D 7 device. The scene has record types and code
 * numbers of its own, and no call converts them: records go over by a pointer cast, codes by an
 * enum cast. Compile-time checks on sizes, field offsets and code values stand in for conversion,
 * so a scene type that drifts from the platform's stops the build instead of corrupting a call.
 * The include order matters, because the scene's codes must be copied before the platform's macros
 * appear. HRESULTs from the device are dropped, so a caller learns nothing of a failed call.
 */
#include "framework/win/D3DDevice7.h"

// The platform headers define some of the scene's code names as macros, so
// the scene's values are taken before they are included.
namespace framework::scenecodes {
// After the platform headers, a name such as scene::D3DFVF_VERTEX would have its last part
// replaced by the macro's text and no longer compile. These copies carry names that stay usable on
// both sides of the include.
constexpr std::uint32_t FvfVertex = scene::D3DFVF_VERTEX;
constexpr std::uint32_t FvfLVertex = scene::D3DFVF_LVERTEX;
constexpr std::uint32_t World = scene::D3DTRANSFORMSTATE_WORLD;
constexpr std::uint32_t View = scene::D3DTRANSFORMSTATE_VIEW;
constexpr std::uint32_t Projection = scene::D3DTRANSFORMSTATE_PROJECTION;
constexpr std::uint32_t CullMode = scene::D3DRENDERSTATE_CULLMODE;
constexpr std::uint32_t DitherEnable = scene::D3DRENDERSTATE_DITHERENABLE;
constexpr std::uint32_t Ambient = scene::D3DRENDERSTATE_AMBIENT;
constexpr std::uint32_t CullNone = scene::D3DCULL_NONE;
constexpr std::uint32_t PointLight = scene::D3DLIGHT_POINT;
constexpr std::uint32_t ClearTarget = scene::D3DCLEAR_TARGET;
constexpr std::uint32_t ClearZBuffer = scene::D3DCLEAR_ZBUFFER;
constexpr std::uint32_t TriangleList = scene::D3DPT_TRIANGLELIST;
constexpr std::uint32_t TriangleStrip = scene::D3DPT_TRIANGLESTRIP;
}  // namespace framework::scenecodes

#include <windows.h>

#include <d3d.h>

#include <cstddef>

namespace framework {

namespace {

// The scene's records go to the device as they lie, so they must be the
// platform's records byte for byte.
#define QM_SAME_FIELD(ours, theirs, field) \
  static_assert(offsetof(scene::ours, field) == offsetof(::theirs, field), #ours "." #field)

static_assert(sizeof(scene::D3DVECTOR) == sizeof(::D3DVECTOR));
QM_SAME_FIELD(D3DVECTOR, D3DVECTOR, x);
QM_SAME_FIELD(D3DVECTOR, D3DVECTOR, y);
QM_SAME_FIELD(D3DVECTOR, D3DVECTOR, z);

static_assert(sizeof(scene::D3DCOLORVALUE) == sizeof(::D3DCOLORVALUE));
QM_SAME_FIELD(D3DCOLORVALUE, D3DCOLORVALUE, r);
QM_SAME_FIELD(D3DCOLORVALUE, D3DCOLORVALUE, g);
QM_SAME_FIELD(D3DCOLORVALUE, D3DCOLORVALUE, b);
QM_SAME_FIELD(D3DCOLORVALUE, D3DCOLORVALUE, a);

// Seven of the sixteen elements are enough to pin the row order. With four-byte floats, _14 lies
// at 12 and _21 at 16; a column-ordered matrix would have _21 at 4 and fail here.
static_assert(sizeof(scene::D3DMATRIX) == sizeof(::D3DMATRIX));
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _11);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _14);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _21);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _31);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _34);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _41);
QM_SAME_FIELD(D3DMATRIX, D3DMATRIX, _44);

static_assert(sizeof(scene::D3DVIEWPORT7) == sizeof(::D3DVIEWPORT7));
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dwX);
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dwY);
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dwWidth);
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dwHeight);
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dvMinZ);
QM_SAME_FIELD(D3DVIEWPORT7, D3DVIEWPORT7, dvMaxZ);

static_assert(sizeof(scene::D3DMATERIAL7) == sizeof(::D3DMATERIAL7));
QM_SAME_FIELD(D3DMATERIAL7, D3DMATERIAL7, diffuse);
QM_SAME_FIELD(D3DMATERIAL7, D3DMATERIAL7, ambient);
QM_SAME_FIELD(D3DMATERIAL7, D3DMATERIAL7, specular);
QM_SAME_FIELD(D3DMATERIAL7, D3DMATERIAL7, emissive);
QM_SAME_FIELD(D3DMATERIAL7, D3DMATERIAL7, power);

static_assert(sizeof(scene::D3DLIGHT7) == sizeof(::D3DLIGHT7));
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dltType);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dcvDiffuse);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dcvSpecular);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dcvAmbient);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvPosition);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvDirection);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvRange);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvFalloff);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvAttenuation0);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvAttenuation1);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvAttenuation2);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvTheta);
QM_SAME_FIELD(D3DLIGHT7, D3DLIGHT7, dvPhi);
// An offset check says nothing about a field's width, so the enum behind dltType is checked on its
// own to fill 32 bits.
static_assert(sizeof(::D3DLIGHTTYPE) == sizeof(std::uint32_t));

static_assert(sizeof(scene::D3DRECT) == sizeof(::D3DRECT));
QM_SAME_FIELD(D3DRECT, D3DRECT, x1);
QM_SAME_FIELD(D3DRECT, D3DRECT, y1);
QM_SAME_FIELD(D3DRECT, D3DRECT, x2);
QM_SAME_FIELD(D3DRECT, D3DRECT, y2);

// Vertices reach the draw calls as untyped pointers, so the compiler cannot compare the types
// there. These checks are what ties the scene's vertex layouts to the format codes sent with them.
static_assert(sizeof(scene::D3DVERTEX) == sizeof(::D3DVERTEX));
static_assert(sizeof(scene::D3DLVERTEX) == sizeof(::D3DLVERTEX));
QM_SAME_FIELD(D3DVERTEX, D3DVERTEX, nx);
QM_SAME_FIELD(D3DVERTEX, D3DVERTEX, tu);
QM_SAME_FIELD(D3DLVERTEX, D3DLVERTEX, color);
QM_SAME_FIELD(D3DLVERTEX, D3DLVERTEX, specular);
QM_SAME_FIELD(D3DLVERTEX, D3DLVERTEX, tu);

#undef QM_SAME_FIELD

// The forwarding methods cast these numbers straight to the platform's enums. A wrong number would
// still compile there and select another state, so equality is proved here.
static_assert(scenecodes::FvfVertex == D3DFVF_VERTEX);
static_assert(scenecodes::FvfLVertex == D3DFVF_LVERTEX);
static_assert(scenecodes::World == D3DTRANSFORMSTATE_WORLD);
static_assert(scenecodes::View == D3DTRANSFORMSTATE_VIEW);
static_assert(scenecodes::Projection == D3DTRANSFORMSTATE_PROJECTION);
static_assert(scenecodes::CullMode == D3DRENDERSTATE_CULLMODE);
static_assert(scenecodes::DitherEnable == D3DRENDERSTATE_DITHERENABLE);
static_assert(scenecodes::Ambient == D3DRENDERSTATE_AMBIENT);
static_assert(scenecodes::CullNone == D3DCULL_NONE);
static_assert(scenecodes::PointLight == D3DLIGHT_POINT);
static_assert(scenecodes::ClearTarget == D3DCLEAR_TARGET);
static_assert(scenecodes::ClearZBuffer == D3DCLEAR_ZBUFFER);
static_assert(scenecodes::TriangleList == D3DPT_TRIANGLELIST);
static_assert(scenecodes::TriangleStrip == D3DPT_TRIANGLESTRIP);

// The device's methods take non-const pointers but only read through them.
template <typename Theirs, typename Ours>
Theirs* Platform(const Ours& ours) {
  // Theirs is named by the caller and nothing here ties it to Ours. Use it only for a pair whose
  // size and offsets are asserted above, and only for calls that do not write to the record.
  return reinterpret_cast<Theirs*>(const_cast<Ours*>(&ours));
}

}  // namespace

void TD3DDevice7::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  device_->SetViewport(Platform<::D3DVIEWPORT7>(viewport));
}

void TD3DDevice7::SetMaterial(const scene::D3DMATERIAL7& material) {
  device_->SetMaterial(Platform<::D3DMATERIAL7>(material));
}

void TD3DDevice7::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
  // The state must already be a platform number, such as one of the three transform codes checked
  // above; the cast neither maps nor tests it.
  device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), Platform<::D3DMATRIX>(matrix));
}

void TD3DDevice7::SetRenderState(std::uint32_t state, std::uint32_t value) {
  device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void TD3DDevice7::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  // This sets the light's properties only. The light at that index has no effect on the scene
  // until LightEnable turns it on.
  device_->SetLight(index, Platform<::D3DLIGHT7>(light));
}

void TD3DDevice7::LightEnable(std::uint32_t index, std::uint32_t enable) {
  // The 32 bits go through as they are: the scene's TRUE has every bit set.
  device_->LightEnable(index, static_cast<BOOL>(enable));
}

void TD3DDevice7::Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                        scene::D3DCOLOR color, float z, std::uint32_t stencil) {
  // The null test comes first because Platform takes a reference, and a null pointer must not be
  // dereferenced to make one. A count of 0 with null clears the whole viewport. For several
  // rectangles the address of the first is enough: the element sizes are equal, so the device
  // finds the rest at the same steps.
  device_->Clear(count, rects != nullptr ? Platform<::D3DRECT>(*rects) : nullptr, flags, color, z,
                 stencil);
}

// Draw calls belong between BeginScene and EndScene. The pairing is not tracked here, so the
// caller has to keep it.
void TD3DDevice7::BeginScene() { device_->BeginScene(); }

void TD3DDevice7::EndScene() { device_->EndScene(); }

void TD3DDevice7::SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) {
  // The scene's surface type is only an opaque name for an IDirectDrawSurface7, so the cast
  // restores the pointer's real type. A null texture stays null and unbinds the stage.
  device_->SetTexture(stage, reinterpret_cast<IDirectDrawSurface7*>(texture));
}

void TD3DDevice7::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                       const void* vertices, std::uint32_t vertexCount,
                                       const std::uint16_t* indices, std::uint32_t indexCount,
                                       std::uint32_t flags) {
  // Counts are in vertices and indices, not bytes: two separate triangles sharing an edge take 4
  // vertices and 6 indices as a list. The const_cast on the indices removes const and nothing
  // else, so it compiles only while WORD and std::uint16_t are the same type.
  device_->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(type), fvf,
                                const_cast<void*>(vertices), vertexCount,
                                const_cast<WORD*>(indices), indexCount, flags);
}

void TD3DDevice7::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                std::uint32_t vertexCount, std::uint32_t flags) {
  // The device steps through the vertices by the size that fvf implies, so fvf must describe the
  // records really passed. Four vertices make two triangles as a strip, while a list needs six.
  device_->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), fvf, const_cast<void*>(vertices),
                         vertexCount, flags);
}

}  // namespace framework
