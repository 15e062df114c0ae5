#include "framework/win/Monitors.h"

#include "framework/win/DXDraw.h"
#include "framework/win/SystemDirectDraw.h"

namespace framework {

namespace {

// The driver a monitor's device is made on: the one the system lists for
// that monitor alone. A driver listed for several monitors is an adapter's,
// not that monitor's own (Wine lists its one adapter for each monitor, and
// makes every DirectDraw object on the same desktop whatever driver it is
// asked for); the device is then made on the primary display driver.
TMonitorDriver DriverOf(const std::vector<TListedDriver>& listed, HMONITOR monitor) {
  const TListedDriver* own = nullptr;
  for (const TListedDriver& driver : listed) {
    if (driver.primary || driver.monitor != monitor) continue;
    if (own) return {};
    own = &driver;
  }
  if (!own) return {};
  for (const TListedDriver& driver : listed)
    if (&driver != own && !driver.primary && IsEqualGUID(driver.guid, own->guid)) return {};
  return TMonitorDriver{true, own->guid};
}

// Whether the monitor under a cover is still where it was covered.
bool StillThere(const TMonitorCovers::TCover& cover) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  return GetMonitorInfoW(cover.monitor, &info) && EqualRect(&info.rcMonitor, &cover.rect);
}

}  // namespace

TMonitors::TMonitors(TObject& sender, const TMonitorEvent& onInitialize)
    : sender_(sender), onInitialize_(onInitialize) {}

TMonitors::~TMonitors() { Close(); }

void TMonitors::Open() {
  opened_ = true;
  if (covers_.Covers().empty()) return;
  const std::vector<TListedDriver> listed = ListDrivers();
  for (const TMonitorCovers::TCover& cover : covers_.Covers()) {
    TMonitorDevice& device =
        devices_.emplace_back(cover.window, cover.rect, DriverOf(listed, cover.monitor));
    // A monitor whose device cannot be made keeps its black cover.
    try {
      device.Open();
      if (onInitialize_) onInitialize_(&sender_, device);
      device.MakeTextures();
    } catch (const EDirectDrawError&) {
      Drop(std::prev(devices_.end()));
    } catch (const EDirect3DTextureError&) {
      Drop(std::prev(devices_.end()));
    }
  }
}

std::list<TMonitorDevice>::iterator TMonitors::Drop(std::list<TMonitorDevice>::iterator device) {
  const HWND window = device->Window();
  auto next = devices_.erase(device);
  InvalidateRect(window, nullptr, TRUE);
  return next;
}

void TMonitors::Prepare() {
  if (!opened_) Open();
  for (auto device = devices_.begin(); device != devices_.end();)
    device = device->Failed() ? Drop(device) : std::next(device);
  // Each look costs Wine a call to its server (about a tenth of a
  // millisecond), so the monitors are looked for every few passes only.
  if (++passes_ % kPassesBetweenLooks != 0) return;
  for (std::size_t i = 0; i < covers_.Covers().size();) {
    const TMonitorCovers::TCover& cover = covers_.Covers()[i];
    if (StillThere(cover)) {
      ++i;
      continue;
    }
    const HWND window = cover.window;
    for (auto device = devices_.begin(); device != devices_.end(); ++device) {
      if (device->Window() == window) {
        Drop(device);
        break;
      }
    }
    covers_.Uncover(window);
  }
}

void TMonitors::Close() {
  devices_.clear();
  covers_.Uncover();
  opened_ = false;
}

}  // namespace framework
