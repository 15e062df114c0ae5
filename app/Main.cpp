#include "app/Main.h"

#include <exception>

#include "about/QuickInfoFrm.h"
#include "app/Program.h"
#include "framework/win/Application.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"

using namespace framework;

TMainForm* MainForm = nullptr;

namespace {

// The clock of one pass of the frame loop: read by the first frame of the
// pass that draws, and the same for every later frame of it, so that every
// monitor shows the same moment of the turn.
struct TPassClock {
  std::uint32_t tick = 0;
  bool read = false;
} passClock;

std::uint32_t PassTickCount() {
  if (!passClock.read) {
    passClock.tick = GetTickCount();
    passClock.read = true;
  }
  return passClock.tick;
}

}  // namespace

TMainForm::TMainForm() {
  Field("DXTimer", DXTimer);
  Field("DXImageList", dxImageListLoader_);
  Field("Panel1", Panel1);
  Field("DXDraw", DXDraw);
  Handler("FormCreate", TNotifyEvent([this](TObject* s) { FormCreate(s); }));
  Handler("FormKeyDown", TKeyEvent([this](TObject* s, std::uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); }));
  Handler("DXDrawMouseDown", TMouseEvent([this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            DXDrawMouseDown(s, b, sh, x, y);
          }));
  Handler("DXDrawInitialize", TNotifyEvent([this](TObject* s) { DXDrawInitialize(s); }));
  Handler("DXDrawInitializeSurface", TNotifyEvent([this](TObject* s) { DXDrawInitializeSurface(s); }));
  Handler("DXDrawFinalize", TNotifyEvent([this](TObject* s) { DXDrawFinalize(s); }));
  Handler("DXTimerTimer", TTimerEvent([this](TObject* s, int lag) { DXTimerTimer(s, lag); }));
  LoadLayout(L"TMAINFORM");
  DXDraw.OnInitializeMonitor = [this](TObject* s, TMonitorDevice& m) { DXDrawInitializeMonitor(s, m); };
}

TMainForm::~TMainForm() {
  // The window goes first, while every field is alive: destroying it
  // finalises the display component, which calls DXDrawFinalize.
  DestroyHandle();
}

void TMainForm::FormCreate(TObject*) {
  const app::TScreenSaverMode mode = app::ProgramMode();
  if (mode == app::TScreenSaverMode::Run) {
    CloseOnInit = false;
    WindowState = TWindowState::wsMaximized;
    DXDraw.Display.BitCount = 16;
    DXDraw.Display.Width = Screen.Width();
    DXDraw.Display.Height = Screen.Height();
    Visible = false;
    DXDraw.Cursor = crNone;
    Screen.SetCursor(crNone);
    BorderStyle = TBorderStyle::bsNone;
    DXDraw.Options = DXDraw.Options | doFullScreen;
  } else {
    // Off the primary display: the display component comes up in this
    // window, unseen, without touching the display mode.
    Left = -1000;
    if (mode == app::TScreenSaverMode::Configure) {
      TQuickInfoForm dialog;
      dialog.ShowModal();
    }
    CloseOnInit = true;
    Visible = false;
  }
}

void TMainForm::FormKeyDown(TObject*, std::uint16_t&, TShiftState) { Close(); }

void TMainForm::DXDrawMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

void TMainForm::DXDrawInitialize(TObject*) {
  if (CloseOnInit) {
    Close();
    return;
  }
  for (int i = 0; i < 2; ++i)
    Textures[i] = new TDirect3DTexture2(DXDraw, DXImageList.Items[i].Picture, false);
}

void TMainForm::DXDrawInitializeSurface(TObject*) {
  scene::InitializeSurface(DXDraw.Device(), DXDraw.SurfaceWidth(), DXDraw.SurfaceHeight(), SkyVertices,
                           TerrainVertices, TerrainIndices);
}

void TMainForm::DXDrawFinalize(TObject*) {
  for (auto*& texture : Textures) {
    delete texture;
    texture = nullptr;
  }
}

// Another monitor's device: its own textures of the same pictures, in the
// same order, and the scene set up on it as on the primary.
void TMainForm::DXDrawInitializeMonitor(TObject*, TMonitorDevice& Monitor) {
  for (int i = 0; i < 2; ++i) Monitor.AddTexture(DXImageList.Items[i].Picture);
  scene::InitializeSurface(Monitor.Device(), Monitor.SurfaceWidth(), Monitor.SurfaceHeight(),
                           SkyVertices, TerrainVertices, TerrainIndices);
}

void TMainForm::DXTimerTimer(TObject*, int) {
  passClock.read = false;
  scene::DrawFrame(DXDraw, Textures[0], Textures[1], SkyVertices, TerrainVertices, TerrainIndices,
                   PassTickCount);
  // No monitor draws while the primary cannot (another program took the
  // display); the others come after the primary's flip.
  if (!passClock.read) return;
  DXDraw.Monitors().Prepare();
  for (TMonitorDevice& monitor : DXDraw.Monitors())
    scene::DrawFrame(monitor, monitor.Texture(0), monitor.Texture(1), SkyVertices, TerrainVertices,
                     TerrainIndices, PassTickCount);
}

LRESULT TMainForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGED && CloseOnInit) {
    // Outside run mode only DXDrawInitialize asks the window to close. When
    // the display component fails to come up it never runs, so the program
    // would stay alive off-screen: show the failure, then end.
    try {
      return TDXForm::WndProc(message, wParam, lParam);
    } catch (...) {
      Application.HandleException(std::current_exception());
      Close();
      return 0;
    }
  }
  return TDXForm::WndProc(message, wParam, lParam);
}
