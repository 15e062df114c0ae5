// Forms: top-level windows built, with their components, from a stored
// layout before their OnCreate runs.
//
// What this does: window creation with the class library's border styles,
// window states and positions; scaling of the layout to the screen's pixel
// density; showing, modal showing with Enter / Esc going to the default /
// cancel button, closing; key preview; the binding of stored settings and
// event names to the form's fields and handlers (FormLayout.cpp).
//
// What it deliberately does not: menus, form inheritance, MDI, focus
// navigation between controls (no control here takes the focus; a plain Tab
// is swallowed as the navigation key it is).
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/win/Controls.h"

namespace framework {

class TForm : public TControl {
 public:
  TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
  bool BorderIconSystemMenu = true, BorderIconMinimize = true, BorderIconMaximize = true;
  TPosition Position = TPosition::poDesigned;
  TWindowState WindowState = TWindowState::wsNormal;
  bool Visible = false;
  bool KeyPreview = false;
  bool Scaled = true;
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

}  // namespace framework
