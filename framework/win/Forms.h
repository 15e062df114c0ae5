// Forms and controls: top-level windows and their child controls, built from
// a stored layout (framework/core/Layout.h) before the form's OnCreate runs.
//
// What this does: window creation with the class library's border styles,
// window states and positions; alignment of children (alTop, alBottom,
// alLeft, alRight, alClient); fonts and colours of controls; cursors (the
// application-wide one first); key preview and mouse events; modal showing
// with Enter / Esc going to the default / cancel button; the default error
// handling at every window procedure, so that an error raised while a
// message is handled is shown and the program goes on.
//
// What it deliberately does not: menus, docking, anchors, hints, actions,
// focus navigation between controls (no control here takes the focus; a
// plain Tab is swallowed as the navigation key it is), form inheritance.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Layout.h"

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

  HWND handle_ = nullptr;

 private:
  friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  WNDPROC classProc_ = nullptr;
  HFONT font_ = nullptr;
  bool realigning_ = false;
};

class TForm : public TControl {
 public:
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  bool BorderIconSystemMenu = true, BorderIconMinimize = true, BorderIconMaximize = true;
  TPosition Position = TPosition::poDesigned;
  TWindowState WindowState = TWindowState::wsNormal;
  bool Visible = false;
  bool KeyPreview = false;
  bool Scaled = true;
  bool HasMenu = false;
  std::string Icon;  // icon resource of the window, 32 by 32
  int ModalResult = mrNone;
  int DesignClientWidth = 0, DesignClientHeight = 0;

  TNotifyEvent OnCreate;
  TKeyEvent OnKeyDown;

  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }
  bool ReadProperty(const TLayoutProperty& property) override;

  void Show();
  // Shows the form modally and returns its modal result.
  int ShowModal();
  // Closes: the main form ends the application; a modal form ends its loop.
  void Close();
  // Pixels per design pixel: the screen's density over 96 when Scaled.
  double ScaleFactor() const;

  void CreateHandle() override;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Key presses reaching the form, directly or through KeyPreview.
  void DoKeyDown(std::uint16_t& key, TShiftState shift);

 protected:
  // Builds the form from its stored layout: the components registered with
  // Field get their settings, the handlers registered with Handler are
  // bound to the events that name them; then OnCreate runs.
  void LoadLayout(const wchar_t* resourceName);
  void Field(const char* name, TComponent& component);
  void Handler(const char* name, TNotifyEvent handler);
  void Handler(const char* name, TKeyEvent handler);
  void Handler(const char* name, TMouseEvent handler);
  void Handler(const char* name, TTimerEvent handler);

 public:
  // Event lookup for components while the layout is read.
  TNotifyEvent NotifyHandler(const std::string& name) const;
  TKeyEvent KeyHandler(const std::string& name) const;
  TMouseEvent MouseHandler(const std::string& name) const;
  TTimerEvent TimerHandler(const std::string& name) const;
  const std::vector<TComponent*>& Components() const { return components_; }

 private:
  void ReadObject(const TLayoutObject& object, TComponent& component);
  // Hands a message of the form's window on to its components.
  void NotifyComponents(UINT message, WPARAM wParam, LPARAM lParam);
  bool modal_ = false;
  std::map<std::string, TComponent*> fields_;
  std::vector<TComponent*> components_;
  std::map<std::string, TNotifyEvent> notifyHandlers_;
  std::map<std::string, TKeyEvent> keyHandlers_;
  std::map<std::string, TMouseEvent> mouseHandlers_;
  std::map<std::string, TTimerEvent> timerHandlers_;
};

// Reads a setting of a given kind; throws ELayoutError.
bool LayoutBool(const TLayoutProperty& property);
int LayoutInt(const TLayoutProperty& property);
std::string LayoutString(const TLayoutProperty& property);
const std::string& LayoutIdent(const TLayoutProperty& property);

// A setting that names one of `values` (alNone, bsDialog, ...).
template <typename T>
T LayoutEnum(const TLayoutProperty& property,
             std::initializer_list<std::pair<const char*, T>> values) {
  const std::string& name = LayoutIdent(property);
  for (const auto& [text, value] : values)
    if (name == text) return value;
  throw ELayoutError(property.name + ": unknown value " + name);
}

// A setting that is a set of names, each one of `values`; the result is the
// values OR-ed together.
template <typename T>
T LayoutSet(const TLayoutProperty& property,
            std::initializer_list<std::pair<const char*, T>> values) {
  if (property.value.kind != TLayoutValue::Kind::Set)
    throw ELayoutError(property.name + ": expected a set");
  T result{};
  for (const std::string& item : property.value.items) {
    bool known = false;
    for (const auto& [text, value] : values)
      if (item == text) {
        result = static_cast<T>(result | value);
        known = true;
      }
    if (!known) throw ELayoutError(property.name + ": unknown member " + item);
  }
  return result;
}

}  // namespace framework
