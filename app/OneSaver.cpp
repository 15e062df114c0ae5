#include "app/OneSaver.h"

namespace app {

namespace {
// A named object of the user's session: whoever made it first holds it
// until its process ends, however it ends.
constexpr wchar_t MarkName[] = L"Local\\Quellmoor ScreenSaver running";
}  // namespace

bool TRunningSaver::Take() {
  if (mark_) return true;
  HANDLE mark = CreateMutexW(nullptr, FALSE, MarkName);
  const bool another = mark && GetLastError() == ERROR_ALREADY_EXISTS;
  if (another) {
    CloseHandle(mark);
    return false;
  }
  // A mark that cannot be made (no objects left, say) does not stop the
  // saver: it runs as it would without the check.
  mark_ = mark;
  return true;
}

TRunningSaver::~TRunningSaver() {
  if (mark_) CloseHandle(mark_);
}

}  // namespace app
