/*
 * Takes the saver from command line to exit code: a second start in run mode ends early, otherwise
 * one main window lives through the message loop.
 */
#include "app/Program.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/OneSaver.h"
#include "framework/core/CommandLine.h"
#include "framework/win/Application.h"
#include "framework/win/SystemLibrary.h"
#include "framework/win/Win32Text.h"

namespace app {

TScreenSaverMode ProgramMode() {
  const std::vector<std::string> args =
      framework::CommandLineArguments(framework::Narrow(GetCommandLineW()));
  // The view points into args, which outlives the call.
  return SelectScreenSaverMode(args.empty() ? std::nullopt : std::optional<std::string_view>(args[0]));
}

int RunProgram(const std::function<void(TMainForm&)>& prepare) {
  using framework::Application;
  framework::LoadLibrariesFromSystemFolderOnly();
  TRunningSaver running;
  // Only run mode reaches Take; the mark is then held until return, past the window's deletion.
  if (ProgramMode() == TScreenSaverMode::Run && !running.Take()) return 0;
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
  // Also reached after an error; if the constructor threw, MainForm is still null and delete does
  // nothing.
  delete MainForm;
  MainForm = nullptr;
  return 0;
}

}  // namespace app
