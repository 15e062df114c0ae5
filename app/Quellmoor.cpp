// Program entry of the screen saver. The exit code is 0 in every mode.
#include <windows.h>

#include <exception>

#include "app/Main.h"
#include "framework/win/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using framework::Application;
  Application.Initialize();
  Application.SetTitle("Quellmoor ScreenSaver");
  try {
    MainForm = new TMainForm();
    Application.SetMainForm(MainForm);
    Application.Run();
  } catch (...) {
    Application.HandleException(std::current_exception());
  }
  delete MainForm;
  MainForm = nullptr;
  return 0;
}
