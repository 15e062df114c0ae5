// The program's run, from the application's start to the end of its main
// window: what the entry of Quellmoor.scr does, and what a test program that
// runs the very same main window under an entry of its own does.
#pragma once

#include <functional>

#include "app/core/ScreenSaverMode.h"

class TMainForm;

namespace app {

// The mode this process was started in, from its command line.
TScreenSaverMode ProgramMode();

// Starts the application under its title, makes the main window, lets
// `prepare` (if any) add to it before the message loop runs, runs the loop
// and takes the main window down. An error that escapes is shown as the
// application shows its errors. Returns the exit code: 0 in every mode.
int RunProgram(const std::function<void(TMainForm&)>& prepare = {});

}  // namespace app
