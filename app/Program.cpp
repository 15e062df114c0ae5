#include "app/Program.h"

#include <exception>

#include "app/Main.h"
#include "framework/win/Application.h"

namespace app {

int RunProgram(const std::function<void(TMainForm&)>& prepare) {
  using framework::Application;
  Application.Initialize();
  Application.SetTitle("Quellmoor ScreenSaver");
  try {
    MainForm = new TMainForm();
    Application.SetMainForm(MainForm);
    if (prepare) prepare(*MainForm);
    Application.Run();
  } catch (...) {
    Application.HandleException(std::current_exception());
  }
  delete MainForm;
  MainForm = nullptr;
  return 0;
}

}  // namespace app
