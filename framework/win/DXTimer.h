// TDXTimer: a frame timer driven from the application's idle processing.
//
// While it is enabled (and, with ActiveOnly, while the application is
// active) the message loop never waits: on every idle pass at least
// Interval milliseconds of the multimedia clock after the last tick it
// raises OnTimer with the number of whole intervals that passed (the lag
// count). It never raises OnTimer re-entrantly.
//
// Deliberately not here: a thread, a Windows timer, frame-rate statistics.
#pragma once

#include <cstdint>

#include "framework/win/Controls.h"

namespace framework {

class TDXTimer : public TComponent {
 public:
  bool Enabled = true;
  bool ActiveOnly = true;
  unsigned Interval = 1000;
  TTimerEvent OnTimer;

  TDXTimer();
  ~TDXTimer() override;
  const char* ClassName() const override { return "TDXTimer"; }
  bool ReadProperty(const TLayoutProperty& property) override;

 private:
  void Idle(bool& done);
  int idleId_ = 0;
  bool first_ = true;
  bool inTimer_ = false;
  std::uint32_t last_ = 0;
};

}  // namespace framework
