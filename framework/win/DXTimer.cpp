/*
 * Drives OnTimer from the application's idle passes: the constructor registers Idle, which
 * compares the clock with last_ and calls the handler once enough time has passed. Loaded collects
 * the owner's display components, and while targets_ is still empty NothingToDraw holds nothing
 * back.
 */
#include "framework/win/DXTimer.h"

#include <mmsystem.h>

#include "framework/win/Application.h"
#include "framework/win/Forms.h"
#include "framework/win/SystemLibrary.h"

namespace framework {

namespace {

// The multimedia clock, from the system folder's winmm.dll; without it the
// system's tick count, which is coarser.
struct TMultimediaClock {
  decltype(&timeBeginPeriod) beginPeriod;
  decltype(&timeEndPeriod) endPeriod;
  decltype(&timeGetTime) now;
};

const TMultimediaClock& Clock() {
  // Looked up once, at the first call; an entry may be null, so callers test it before use.
  static const TMultimediaClock clock{
      SystemFunction<decltype(&timeBeginPeriod)>(L"winmm.dll", "timeBeginPeriod"),
      SystemFunction<decltype(&timeEndPeriod)>(L"winmm.dll", "timeEndPeriod"),
      SystemFunction<decltype(&timeGetTime)>(L"winmm.dll", "timeGetTime")};
  return clock;
}

std::uint32_t Now() { return Clock().now ? Clock().now() : GetTickCount(); }

}  // namespace

TDXTimer::TDXTimer() {
  // One-millisecond resolution of the multimedia clock while we run.
  if (Clock().beginPeriod) Clock().beginPeriod(1);
  idleId_ = Application.AddIdleHandler([this](bool& done) { Idle(done); });
}

TDXTimer::~TDXTimer() {
  // The registered handler captures this, so it has to go before the object does.
  Application.RemoveIdleHandler(idleId_);
  if (Clock().endPeriod) Clock().endPeriod(1);
}

bool TDXTimer::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "Enabled") Enabled = LayoutBool(p);
  else if (p.name == "ActiveOnly") ActiveOnly = LayoutBool(p);
  else if (p.name == "Interval") Interval = static_cast<unsigned>(LayoutInt(p));
  else if (p.name == "OnTimer") OnTimer = Owner->TimerHandler(LayoutIdent(p));
  else return TComponent::ReadProperty(p);
  return true;
}

void TDXTimer::Loaded() {
  targets_.clear();
  for (const TComponent* c : Owner->Components())
    if (const auto* target = dynamic_cast<const TFrameTarget*>(c)) targets_.push_back(target);
}

bool TDXTimer::NothingToDraw() const {
  if (targets_.empty()) return false;
  for (const TFrameTarget* target : targets_)
    if (!target->InitializeFailed()) return false;
  return true;
}

void TDXTimer::Idle(bool& done) {
  if (!Enabled || inTimer_ || NothingToDraw()) return;
  if (ActiveOnly && !Application.Active()) {
    first_ = true;  // resume without a burst of lag after a pause
    return;
  }
  done = false;
  const std::uint32_t now = Now();
  if (first_) {
    first_ = false;
    // Makes the first tick due at once, with a lag of 1 for a nonzero Interval.
    last_ = now - Interval;
  }
  // Unsigned subtraction stays right when the millisecond counter wraps past zero.
  const std::uint32_t elapsed = now - last_;
  if (elapsed < Interval) return;
  const unsigned interval = Interval ? Interval : 1;
  // With Interval 20 and 50 ms elapsed the lag is 2; the remaining 10 ms are dropped, since last_
  // becomes now.
  const int lag = static_cast<int>(elapsed / interval);
  last_ = now;
  if (!OnTimer) return;
  inTimer_ = true;
  try {
    OnTimer(this, lag);
  } catch (...) {
    // Without this reset, one throwing handler would block every later tick.
    inTimer_ = false;
    throw;
  }
  inTimer_ = false;
}

}  // namespace framework
