// TWrapper: what every wrapped DirectDraw or Direct3D object of the
// fault-injecting ddraw.dll shares.
//
// Does: hold the system's object and the wrapper's name in the log
// ("Surface#3(back)"); keep one wrapper per system object, so that an object
// the system hands out again comes back as the same wrapper; forward AddRef
// and Release, returning the system object's own count, and go away when
// the program has released every reference it took through the wrapper;
// find the system object behind a wrapper the program passes back.
// Deliberately does not: aggregate, or wrap interfaces the program never
// asks for (QueryInterface for them hands out the system's object as it is).
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "CallLog.h"
#include "Wrappers.h"

namespace faultddraw {

template <typename Interface>
class TWrapper : public Interface {
 public:
  TWrapper(const TWrapper&) = delete;
  TWrapper& operator=(const TWrapper&) = delete;

  // QueryInterface: this wrapper again for the system object itself, and
  // for another interface of it what WrapQueried hands out.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    TCall call(name_, "QueryInterface", "iid=" + IidText(iid));
    if (call.Fails()) {
      if (out) *out = nullptr;
      return call.Fail(E_NOINTERFACE);
    }
    void* got = nullptr;
    const HRESULT result = real_->QueryInterface(iid, out ? &got : nullptr);
    std::string made;
    if (SUCCEEDED(result) && got == real_) {
      ++references_;
      got = this;
      made = name_;
    } else if (SUCCEEDED(result)) {
      got = WrapQueried(iid, got, made);
    }
    if (out) *out = got;
    return call.Done(result, made);
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    const ULONG count = real_->AddRef();
    ++references_;
    LogCount(name_, "AddRef", count);
    return count;
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG count = real_->Release() - held_;
    LogCount(name_, "Release", count);
    if (--references_ == 0) delete this;
    return count;
  }

  // Keeps the system's object alive past the program's last Release, to the
  // end of the process (QM_FAULT_HOLD): whatever the system does when the
  // object goes away is not done. The counts logged and returned leave this
  // reference out.
  void Hold() {
    real_->AddRef();
    held_ = 1;
  }

  // The system's object behind a wrapper; anything else as it is.
  static Interface* Real(Interface* object) {
    auto it = Wrappers().find(object);
    return it != Wrappers().end() ? it->second->real_ : object;
  }

  // A wrapper's name, "none" for no object, "unwrapped" for a system object.
  static std::string Name(Interface* object) {
    if (!object) return "none";
    auto it = Wrappers().find(object);
    return it != Wrappers().end() ? it->second->name_ : "unwrapped";
  }

 protected:
  TWrapper(Interface* real, std::string name) : real_(real), name_(std::move(name)) {
    Wrappers()[this] = this;
    Known()[real] = this;
  }

  virtual ~TWrapper() {
    Wrappers().erase(this);
    Known().erase(real_);
  }

  // The system handed out `real` with a reference for the program: its
  // wrapper, made by `make` when there is none yet.
  template <typename Make>
  static Interface* Wrap(Interface* real, Make make) {
    if (!real) return nullptr;
    auto it = Known().find(real);
    if (it == Known().end()) return make();
    ++it->second->references_;
    return it->second;
  }

  // The next name of a kind of object: "Surface#1", "Surface#2", ...
  static std::string NextName(const char* label) {
    static int made = 0;
    return std::string(label) + "#" + std::to_string(++made);
  }

  ULONG held_ = 0;
  Interface* const real_;
  const std::string name_;

 private:
  // Wrapper to itself, so that Real and Name can tell a wrapper.
  static std::map<Interface*, TWrapper*>& Wrappers() {
    static std::map<Interface*, TWrapper*> wrappers;
    return wrappers;
  }
  // System object to its wrapper.
  static std::map<Interface*, TWrapper*>& Known() {
    static std::map<Interface*, TWrapper*> known;
    return known;
  }

  ULONG references_ = 1;
};

// A failed call hands out no object.
template <typename Object>
HRESULT Nothing(Object** out, HRESULT code) {
  if (out) *out = nullptr;
  return code;
}

// The end of a call that hands out an object: the program gets it as
// `wrap` wraps it, and the log names it as `name` does.
template <typename Object, typename Wrap, typename Name>
HRESULT HandOut(TCall& call, HRESULT result, Object* real, Object** out, Wrap wrap, Name name) {
  Object* made = SUCCEEDED(result) ? wrap(real) : nullptr;
  if (out) *out = made;
  return call.Done(result, name(made));
}

// The same for a surface, which is `kind` when it is new to the log.
inline HRESULT HandSurface(TCall& call, HRESULT result, IDirectDrawSurface7* real, const char* kind,
                           IDirectDrawSurface7** out) {
  return HandOut(
      call, result, real, out, [kind](IDirectDrawSurface7* s) { return WrapSurface(s, kind); },
      SurfaceName);
}

// A numbered call that forwards its arguments unchanged and fails with
// `code`; for the methods whose arguments hold no DirectDraw object.
#define QM_FORWARD_AS(code, Method, Params, Args)                          \
  HRESULT STDMETHODCALLTYPE Method Params override {                       \
    TCall call(name_, #Method);                                            \
    return call.Fails() ? call.Fail(code) : call.Done(real_->Method Args); \
  }
#define QM_FORWARD(Method, Params, Args) QM_FORWARD_AS(DDERR_GENERIC, Method, Params, Args)

}  // namespace faultddraw
