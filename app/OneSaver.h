// One running saver at a time: a start in run mode while another instance
// of the saver runs (the file double-clicked twice, say) ends at once, so
// that a single key ends what the person sees. The modes that do not run
// take no part.
#pragma once

#include <windows.h>

namespace app {

class TRunningSaver {
 public:
  TRunningSaver() = default;
  TRunningSaver(const TRunningSaver&) = delete;
  TRunningSaver& operator=(const TRunningSaver&) = delete;
  ~TRunningSaver();
  // Marks this process as the running saver of the session; false when
  // another instance holds the mark (it then stays with that one).
  bool Take();

 private:
  HANDLE mark_ = nullptr;
};

}  // namespace app
