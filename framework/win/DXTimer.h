// TDXTimer: a frame timer driven from the application's idle processing.
//
// While it is enabled (and, with ActiveOnly, while the application is
// active) the message loop never waits: on every idle pass at least
// Interval milliseconds of the multimedia clock after the last tick it
// raises OnTimer with the number of whole intervals that passed (the lag
// count). It never raises OnTimer re-entrantly. Once every display
// component of its form has failed to come up (FrameTarget.h), nothing can
// be drawn any more, and it lets the loop wait for messages.
//
// Deliberately not here: a thread, a Windows timer, frame-rate statistics.
#pragma once

#include <cstdint>

#include <vector>

#include "framework/win/Controls.h"
#include "framework/win/FrameTarget.h"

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
  void Loaded() override;

 private:
  void Idle(bool& done);
  bool NothingToDraw() const;
  std::vector<const TFrameTarget*> targets_;  // the form's display components
  int idleId_ = 0;
  bool first_ = true;
  bool inTimer_ = false;
  std::uint32_t last_ = 0;
};

}  // namespace framework
