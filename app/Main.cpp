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
std::uint32_t TickCount() { return GetTickCount(); }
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

void TMainForm::DXTimerTimer(TObject*, int) {
  scene::DrawFrame(DXDraw, Textures[0], Textures[1], SkyVertices, TerrainVertices, TerrainIndices,
                   TickCount);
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
