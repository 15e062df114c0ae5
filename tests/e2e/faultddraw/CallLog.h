// The call log of the fault-injecting ddraw.dll: numbers the program's
// calls, decides which one fails, and writes one line per call (the format
// is described at the top of faultddraw.cpp).
//
// Does: number every call that returns an HRESULT, in the order the program
// makes them, from 1 at process start; pick the failing call from
// QM_FAULT_CALL or QM_FAULT_MATCH; log AddRef and Release without a number.
// Deliberately does not: call the system's DirectDraw (the wrappers do), or
// buffer the log (each line is written at once, so a crash loses nothing).
#pragma once

#include <windows.h>

#include <string>

namespace faultddraw {

// One numbered call, from the moment its arguments are known to its result.
//
//   TCall call(name_, "IsLost");
//   return call.Fails() ? call.Fail(DDERR_SURFACELOST) : call.Done(real_->IsLost());
class TCall {
 public:
  TCall(const std::string& object, const char* method, const std::string& arguments = {});
  TCall(const TCall&) = delete;
  TCall& operator=(const TCall&) = delete;

  // True when this is the call to fail: the wrapper then does not call the
  // system's DirectDraw and returns Fail's result.
  bool Fails() const { return fails_; }
  // Logs the call as failed on purpose and returns `code` (or the result the
  // environment asked for this call).
  HRESULT Fail(HRESULT code);
  // Logs the system's result, with the object the call handed out, if any.
  HRESULT Done(HRESULT result, const std::string& made = {});

 private:
  void Write(HRESULT result, const std::string& made, bool injected);

  long number_;
  std::string description_;
  bool fails_;
  HRESULT result_;  // the result asked for, or S_OK for the call's own failure
};

// AddRef and Release: logged with the count they return; never fail.
void LogCount(const std::string& object, const char* method, ULONG count);
// QM_FAULT_HOLD: the DirectDraw objects are kept to the end of the process.
bool HoldsDirectDraw();
// QM_FAULT_UNREAD: a failed primary surface leaves the display
// configuration unread (see DirectDraw.cpp).
bool LeavesDisplayUnread();
// A comment line ("# ...").
void LogNote(const std::string& text);

// Texts for the arguments of a log line.
#if defined(__GNUC__)
#define QM_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define QM_PRINTF_LIKE
#endif
std::string Printf(const char* format, ...) QM_PRINTF_LIKE;
std::string GuidText(const GUID& guid);
// The name of an interface or device identifier the program uses, or its GUID.
std::string IidText(REFIID iid);
std::string RectText(const RECT* rect);

}  // namespace faultddraw
