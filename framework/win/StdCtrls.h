// The standard controls that forms are built of.
//
// TPanel: a plain container of our own, its colour as background; a caption
// is drawn centred (the layouts use " ", so none shows). It has a window of
// its own only when one of its children has one; otherwise it is painted
// into its parent's window. Bevels of panels are not drawn (only bvNone is
// used).
// TLabel: a Win32 static text; AutoSize fits it to its text; clickable
// (SS_NOTIFY) when it has an OnClick; Transparent takes the parent's colour.
// TButton: a Win32 push button; Default and Cancel make Enter and Esc click
// it; its ModalResult ends a modal form.
// TBevel: a Win32 etched line (bsBottomLine along the bottom edge).
// TImage: a Win32 static picture: a bitmap drawn at its own size from the
// left edge, or an icon image chosen for the control's size, on its parent's
// colour. Stretch is accepted and, as for icons, has no effect here.
#pragma once

#include "framework/win/Controls.h"

namespace framework {

class TPanel : public TControl {
 public:
  const char* ClassName() const override { return "TPanel"; }
  bool ReadProperty(const TLayoutProperty& property) override;
  // A window of its own only to hold child controls that have windows.
  bool Windowed() const override;
  void PaintWindowless(HDC dc, const RECT& area) override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void DrawCaption(HDC dc, RECT area);
};

class TLabel : public TControl {
 public:
  TLabel() { ParentColor = true; }
  bool AutoSize = true;
  bool Transparent = false;
  const char* ClassName() const override { return "TLabel"; }
  bool ReadProperty(const TLayoutProperty& property) override;
  void CreateHandle() override;
};

class TButton : public TControl {
 public:
  bool Default = false;
  bool Cancel = false;
  int ModalResult = mrNone;
  const char* ClassName() const override { return "TButton"; }
  bool ReadProperty(const TLayoutProperty& property) override;
  void CreateHandle() override;
  void Click() override;
  bool IsDefault() const override { return Default; }
  bool IsCancel() const override { return Cancel; }
};

class TBevel : public TControl {
 public:
  const char* ClassName() const override { return "TBevel"; }
  bool ReadProperty(const TLayoutProperty& property) override;
  void CreateHandle() override;
};

class TImage : public TControl {
 public:
  // A picture has no background of its own: where it is transparent, its
  // parent shows.
  TImage() { ParentColor = true; }
  bool AutoSize = false;
  bool Stretch = false;
  std::string PictureBitmap;  // resource name of a bitmap
  std::string PictureIcon;    // resource name of an icon
  ~TImage() override;
  const char* ClassName() const override { return "TImage"; }
  bool ReadProperty(const TLayoutProperty& property) override;
  void CreateHandle() override;

 private:
  HBITMAP bitmap_ = nullptr;
  HICON icon_ = nullptr;
};

}  // namespace framework
