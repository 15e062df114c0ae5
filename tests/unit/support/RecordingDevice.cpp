/*
 * Keeps one ordered journal of calls: the device's overrides, the display, the texture source and
 * the clock each fill a TRecordedCall and pass it to TRecordingDevice::Record, which stores it and
 * then runs the test's hook. The order across these objects is therefore visible only when they
 * share one recording device. The texture device stands apart and writes text lines into its own
 * log, which its textures reach through a reference to it.
 */
#include "tests/unit/support/RecordingDevice.h"

#include <stdexcept>

#include "framework/core/Textures.h"

namespace testsupport {

const char* CallName(TCallKind kind) {
  switch (kind) {
    case TCallKind::SetViewport: return "SetViewport";
    case TCallKind::SetMaterial: return "SetMaterial";
    case TCallKind::SetTransform: return "SetTransform";
    case TCallKind::SetRenderState: return "SetRenderState";
    case TCallKind::SetLight: return "SetLight";
    case TCallKind::LightEnable: return "LightEnable";
    case TCallKind::Clear: return "Clear";
    case TCallKind::BeginScene: return "BeginScene";
    case TCallKind::EndScene: return "EndScene";
    case TCallKind::SetTexture: return "SetTexture";
    case TCallKind::DrawIndexedPrimitive: return "DrawIndexedPrimitive";
    case TCallKind::DrawPrimitive: return "DrawPrimitive";
    case TCallKind::CanDraw: return "CanDraw";
    case TCallKind::Flip: return "Flip";
    case TCallKind::ReadClock: return "ReadClock";
    case TCallKind::AcquireSurface: return "AcquireSurface";
    case TCallKind::ReleaseSurface: return "ReleaseSurface";
  }
  // Reached only for a value outside the enumerators; without a default label, compilers can warn
  // about a kind that has no name.
  return "?";
}

std::uint16_t ReadX87ControlWord() {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
  std::uint16_t word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
#else
  return 0;
#endif
}

void WriteX87ControlWord(std::uint16_t word) {
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
  __asm__ __volatile__("fldcw %0" : : "m"(word));
#else
  (void)word;
#endif
}

// The call is stored before the hook runs, so a call that the hook makes fail by throwing is still
// in the journal. The hook's reference points into Calls and may dangle once a further call is
// recorded.
void TRecordingDevice::Record(const TRecordedCall& call) {
  Calls.push_back(call);
  // Read before OnCall, so a hook that changes the control word does not alter what this entry
  // shows.
  Calls.back().x87ControlWord = ReadX87ControlWord();
  if (OnCall) {
    OnCall(Calls.back());
  }
}

std::vector<TCallKind> TRecordingDevice::Kinds() const {
  std::vector<TCallKind> kinds;
  for (const TRecordedCall& call : Calls) kinds.push_back(call.kind);
  return kinds;
}

// The pointers lead into Calls and may become invalid when another call is recorded, so use them
// before the device is driven further.
std::vector<const TRecordedCall*> TRecordingDevice::Of(TCallKind kind) const {
  std::vector<const TRecordedCall*> found;
  for (const TRecordedCall& call : Calls) {
    if (call.kind == kind) found.push_back(&call);
  }
  return found;
}

void TRecordingDevice::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  TRecordedCall call;
  call.kind = TCallKind::SetViewport;
  call.viewport = viewport;
  Record(call);
}

void TRecordingDevice::SetMaterial(const scene::D3DMATERIAL7& material) {
  TRecordedCall call;
  call.kind = TCallKind::SetMaterial;
  call.material = material;
  Record(call);
}

void TRecordingDevice::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
  TRecordedCall call;
  call.kind = TCallKind::SetTransform;
  call.state = state;
  call.matrix = matrix;
  Record(call);
}

void TRecordingDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  TRecordedCall call;
  call.kind = TCallKind::SetRenderState;
  call.state = state;
  call.value = value;
  Record(call);
}

void TRecordingDevice::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  TRecordedCall call;
  call.kind = TCallKind::SetLight;
  call.state = index;
  call.light = light;
  Record(call);
}

void TRecordingDevice::LightEnable(std::uint32_t index, std::uint32_t enable) {
  TRecordedCall call;
  call.kind = TCallKind::LightEnable;
  call.state = index;
  call.value = enable;
  Record(call);
}

void TRecordingDevice::Clear(std::uint32_t count, const scene::D3DRECT* rects,
                             std::uint32_t flags, scene::D3DCOLOR color, float z,
                             std::uint32_t stencil) {
  TRecordedCall call;
  call.kind = TCallKind::Clear;
  call.rectCount = count;
  // Only the first rectangle is kept, while rectCount holds the full number; with none given, rect
  // stays zeroed.
  if (count > 0 && rects != nullptr) call.rect = rects[0];
  call.flags = flags;
  call.color = color;
  call.z = z;
  call.stencil = stencil;
  Record(call);
}

void TRecordingDevice::BeginScene() {
  TRecordedCall call;
  call.kind = TCallKind::BeginScene;
  Record(call);
}

void TRecordingDevice::EndScene() {
  TRecordedCall call;
  call.kind = TCallKind::EndScene;
  Record(call);
}

void TRecordingDevice::SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) {
  TRecordedCall call;
  call.kind = TCallKind::SetTexture;
  call.state = stage;
  call.texture = texture;
  Record(call);
}

void TRecordingDevice::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                            const void* vertices, std::uint32_t vertexCount,
                                            const std::uint16_t* indices,
                                            std::uint32_t indexCount, std::uint32_t flags) {
  TRecordedCall call;
  call.kind = TCallKind::DrawIndexedPrimitive;
  call.state = type;
  call.value = fvf;
  // Only the addresses of vertices and indices are kept, not the data. A test that checks contents
  // has to read them in OnCall, while the caller's buffers still exist.
  call.vertices = vertices;
  call.vertexCount = vertexCount;
  call.indices = indices;
  call.indexCount = indexCount;
  call.flags = flags;
  Record(call);
}

void TRecordingDevice::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                     std::uint32_t vertexCount, std::uint32_t flags) {
  TRecordedCall call;
  call.kind = TCallKind::DrawPrimitive;
  call.state = type;
  call.value = fvf;
  call.vertices = vertices;
  call.vertexCount = vertexCount;
  call.flags = flags;
  Record(call);
}

bool TFakeFrameDisplay::CanDraw() {
  TRecordedCall call;
  call.kind = TCallKind::CanDraw;
  Recorder.Record(call);
  // Read after Record, so an OnCall hook can still change the answer to this very call.
  return Drawable;
}

void TFakeFrameDisplay::Flip() {
  TRecordedCall call;
  call.kind = TCallKind::Flip;
  Recorder.Record(call);
}

scene::TTextureSurface* TFakeTextureSource::AcquireSurface() {
  // Throws before anything is recorded or counted, so a failed acquire leaves no journal entry and
  // Outstanding unchanged.
  if (FailAcquire) throw std::runtime_error("picture cannot be put in");
  TRecordedCall call;
  call.kind = TCallKind::AcquireSurface;
  call.source = this;
  call.texture = surface_;
  // A null surface is recorded but is no reference, so it is not counted.
  if (surface_ != nullptr) ++Outstanding;
  journal_.Record(call);
  return surface_;
}

void TFakeTextureSource::ReleaseSurface(scene::TTextureSurface* surface) {
  TRecordedCall call;
  call.kind = TCallKind::ReleaseSurface;
  call.source = this;
  call.texture = surface;
  // Lowered for whatever is passed in, so one release too many shows as a negative count.
  --Outstanding;
  journal_.Record(call);
}

// Both statics outlive a single test: set Ticks afresh where it matters, and clear Journal before
// its device is destroyed.
std::uint32_t TFakeClock::Ticks = 0;
TRecordingDevice* TFakeClock::Journal = nullptr;

std::uint32_t TFakeClock::Read() {
  if (Journal != nullptr) {
    TRecordedCall call;
    call.kind = TCallKind::ReadClock;
    call.value = Ticks;
    Journal->Record(call);
  }
  // Ticks is read again after Record, so a hook that advances the clock changes the returned time,
  // while the entry keeps the earlier one.
  return Ticks;
}

// Each byte of the static array lends its address, so 0 to 7 give distinct surfaces and 8 gives
// the same one as 0. n must not be negative, since -1 % 8 is -1.
scene::TTextureSurface* FakeSurface(int n) {
  static char surfaces[8];
  return reinterpret_cast<scene::TTextureSurface*>(&surfaces[n % 8]);
}

namespace {

// Logs "make", "restore" and "drop" under the name fixed at creation, but loads under the name of
// the picture passed in, so loading a different picture is visible. The destructor writes to the
// device's log, so the device must outlive its textures.
class TFakeDeviceTexture : public framework::TDeviceTexture {
 public:
  TFakeDeviceTexture(TFakeTextureDevice& device, std::string name)
      : device_(device), name_(std::move(name)) {
    device_.Log.push_back("make " + name_);
  }
  ~TFakeDeviceTexture() override { device_.Log.push_back("drop " + name_); }

  bool Load(const framework::TDIB& picture) override {
    // Each lost load uses up one: with LostOnLoad at 2, two loads return false and the third
    // succeeds.
    if (device_.LostOnLoad > 0) {
      --device_.LostOnLoad;
      device_.Log.push_back("lost " + device_.NameOf(picture));
      return false;
    }
    device_.Log.push_back("load " + device_.NameOf(picture));
    return true;
  }
  void Restore() override { device_.Log.push_back("restore " + name_); }
  scene::TTextureSurface* AddRefSurface() override {
    ++device_.Outstanding;
    // The texture's own address serves as its surface, which makes it non-null and distinct among
    // live textures.
    return reinterpret_cast<scene::TTextureSurface*>(this);
  }
  void ReleaseSurface(scene::TTextureSurface* surface) override {
    // A surface from another texture is ignored, so a release to the wrong one leaves Outstanding
    // too high.
    if (surface == reinterpret_cast<scene::TTextureSurface*>(this)) --device_.Outstanding;
  }

 private:
  TFakeTextureDevice& device_;
  std::string name_;
};

}  // namespace

// Matches by address and not by content, so a copy of a registered picture gives "?"; the first of
// duplicate entries wins.
std::string TFakeTextureDevice::NameOf(const framework::TDIB& picture) const {
  for (const auto& [dib, name] : Names) {
    if (dib == &picture) return name;
  }
  return "?";
}

std::unique_ptr<framework::TDeviceTexture> TFakeTextureDevice::CreateTexture(
    const framework::TDIB& picture) {
  // Thrown before a texture exists, so the log gets no "make" line. A null FailFor matches no
  // picture.
  if (&picture == FailFor) throw framework::EDirect3DTextureError();
  return std::make_unique<TFakeDeviceTexture>(*this, NameOf(picture));
}

}  // namespace testsupport
