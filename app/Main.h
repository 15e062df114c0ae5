// TMainForm: the saver's one main window. It reads the screen-saver mode,
// configures itself and the display component for it, ends the program on
// the first key or mouse button, and hands the display component's and the
// timer's events to the scene: each pass of the frame loop draws the
// primary monitor's frame, then every other monitor's at the same moment.
#pragma once

#include <cstdint>

#include "framework/win/DXDraw.h"
#include "framework/win/DXImageList.h"
#include "framework/win/DXTimer.h"
#include "framework/win/StdCtrls.h"
#include "framework/core/Textures.h"
#include "scene/SceneStorage.h"

class TMainForm : public framework::TDXForm {
 public:
  framework::TDXTimer DXTimer;
  framework::TDXImageList DXImageList;
  framework::TPanel Panel1;
  framework::TDXDraw DXDraw;
  bool CloseOnInit = false;
  // Zeroed until the surface set-up builds them: a frame drawn without that
  // set-up (a texture that could not be made ends initialisation before it)
  // draws only triangles of no area and reads nothing outside the arrays.
  scene::TSkyVertices SkyVertices{};
  scene::TTerrainVertices TerrainVertices{};
  scene::TTerrainIndices TerrainIndices{};
  // 0: the terrain texture (tex1), 1: the sky texture (tex2); none before
  // DXDrawInitialize made them and after DXDrawFinalize freed them.
  framework::TDirect3DTexture2* Textures[2] = {nullptr, nullptr};

  TMainForm();
  ~TMainForm() override;


  void FormCreate(framework::TObject* Sender);
  void FormKeyDown(framework::TObject* Sender, std::uint16_t& Key, framework::TShiftState Shift);
  void DXDrawMouseDown(framework::TObject* Sender, framework::TMouseButton Button,
                       framework::TShiftState Shift, int X, int Y);
  void DXDrawInitialize(framework::TObject* Sender);
  void DXDrawInitializeSurface(framework::TObject* Sender);
  void DXDrawFinalize(framework::TObject* Sender);
  void DXDrawInitializeMonitor(framework::TObject* Sender, framework::TMonitorDevice& Monitor);
  void DXTimerTimer(framework::TObject* Sender, int LagCount);

  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Reads DXImageList's stored items from the layout.
  framework::TDXImageListComponent dxImageListLoader_{DXImageList};
};

extern TMainForm* MainForm;
