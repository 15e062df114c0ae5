// Components and controls: the named parts of a form, and the visual ones
// with a window of their own, built from a stored layout
// (framework/core/Layout.h) before the form's OnCreate runs.
//
// What this does: the settings every control reads (bounds, alignment,
// caption, colour, font, cursor, OnClick); child windows of our own class
// or subclassed standard controls, all through one window procedure;
// alignment of children (alTop, alBottom, alLeft, alRight, alClient);
// fonts and colours; cursors (the application-wide one first); key presses
// handed to the form (key preview); the default error handling at the window
// procedure, so that an error raised while a message is handled is shown and
// the program goes on.
//
// What it deliberately does not: docking, anchors, hints, actions, focus
// navigation between controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/Layout.h"
#include "framework/core/LayoutSettings.h"

namespace framework {

class TForm;

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class TObject {
 public:
  virtual ~TObject() = default;
};

// Shift keys and mouse buttons held, as a set of bits.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32;
TShiftState CurrentShiftState();

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TTimerEvent = std::function<void(TObject* Sender, int LagCount)>;

// Colours: Windows colour values, or a system colour (top byte 0x80).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clBlue = 0xFF0000;
constexpr TColor clBtnFace = 0x8000000F, clWindowText = 0x80000008;
COLORREF ColorToRGB(TColor color);

using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crHandPoint = -21;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poScreenCenter };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TColor Color = clWindowText;
  bool Bold = false;
  bool Underline = false;
};

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

// A named part of a form; the form's layout sets its properties.
class TComponent : public TObject {
 public:
  std::string Name;
  TForm* Owner = nullptr;

  virtual const char* ClassName() const = 0;
  // Applies one stored setting; returns false when the name is not one of
  // this component's (the loader then reports the layout as faulty).
  virtual bool ReadProperty(const TLayoutProperty& property);
  // After all settings of the form are read.
  virtual void Loaded() {}
  // The owning form's window received a message (after handling it).
  virtual void FormMessage(UINT message, WPARAM wParam, LPARAM lParam);
};

class TControl : public TComponent {
 public:
  TControl* Parent = nullptr;
  std::vector<TControl*> Controls;  // children, in stored order
  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = TAlign::alNone;
  TCursor Cursor = crDefault;
  TColor Color = clBtnFace;
  // Takes the parent's colour when the window is made (until a colour of
  // its own is stored).
  bool ParentColor = false;
  TFont Font;
  std::string Caption;
  int TabOrder = 0;
  TNotifyEvent OnClick;

  ~TControl() override;
  bool ReadProperty(const TLayoutProperty& property) override;

  HWND Handle() const { return handle_; }
  bool HandleAllocated() const { return handle_ != nullptr; }

  // Whether the control has a window of its own. One without (a windowless
  // control) draws into the window of its nearest windowed ancestor and is
  // given its mouse presses and cursor by that window. A child window costs
  // the platform's presentation dearly where the control needs none.
  virtual bool Windowed() const { return true; }
  // The window the control draws into: its own, or its nearest windowed
  // ancestor's (none before that window is made).
  HWND WindowHandle() const;
  // Where the control lies in WindowHandle()'s client area.
  POINT OriginInWindow() const;
  void SetParent(TControl* parent);
  void SetBounds(int left, int top, int width, int height);
  virtual int ClientWidth() const;
  virtual int ClientHeight() const;

  // A click: the OnClick event; buttons add their modal result.
  virtual void Click();
  // Whether Enter (default) or Esc (cancel) clicks this control.
  virtual bool IsDefault() const { return false; }
  virtual bool IsCancel() const { return false; }

  // Creates this control's window and its children's.
  virtual void CreateHandle();
  void DestroyHandle();
  // Lays out the children by their alignment within the client area.
  void Realign();

  // Message handling of our own windows; the default forwards to the window
  // class's procedure.
  virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);

  // A windowless control's share of its window's messages: a press of the
  // left, right or middle button (WM_LBUTTONDOWN, ...) at a point of the
  // control; painting the control's area of its window's background; and
  // whether the control covers its area itself once shown, so that nothing
  // of the window's painting must show there.
  virtual void MouseDown(UINT message, POINT at);
  virtual void PaintWindowless(HDC dc, const RECT& area);
  virtual bool PaintsItself() const { return false; }

 protected:
  // Creates the window itself: a window of our own class (className null)
  // or a standard control of the given class, subclassed.
  void CreateWindowHandle(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent,
                          int left, int top, int width, int height, const std::wstring& text);
  HFONT FontHandle();
  TForm* ParentForm();
  // Pixels per design pixel of this control's form (1 when it is not scaled).
  double Scale();
  int Scaled(int designPixels);

  // The control's position or size changed.
  virtual void BoundsChanged() {}

  HWND handle_ = nullptr;

 private:
  // The windowless control (this one's, at any depth) at a point of this
  // control's client area, with the point in its own; none where no
  // windowless control lies.
  TControl* WindowlessAt(POINT& at);
  // Fills the background and paints the windowless controls within.
  void EraseBackground(HDC dc);
  void ExcludeSelfPainting(HDC dc, POINT origin);
  void PaintWindowlessChildren(HDC dc, POINT origin);

  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  WNDPROC classProc_ = nullptr;
  HFONT font_ = nullptr;
  bool realigning_ = false;
};

}  // namespace framework
