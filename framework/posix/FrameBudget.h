// The native shells' frame budget: how long each shell waits after a frame
// has been drawn before it draws the next, in microseconds (the X11 hack's
// -delay, the Wayland program's --delay), the same default and range for
// both.
#pragma once

namespace framework {

// Since XScreenSaver's delay slider goes from 0 to 100000 µs; 30000 is what
// most of its GL hacks default to (about 33 frames a second at most).
// Read from this line by xscreensaver/CMakeLists.txt and
// wayland/CMakeLists.txt for their manual pages and settings.
constexpr unsigned DefaultDelayMicroseconds = 30000;
// The most a command line may ask for: ten seconds.
constexpr unsigned MaxDelayMicroseconds = 10000000;

}  // namespace framework
