#include "framework/win/Forms.h"

#include <cmath>

#include "framework/win/Application.h"
#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"

namespace framework {

TForm::~TForm() {
  // The fields of the derived form are gone by now: its window must not
  // reach them while it is destroyed. (A form whose components must see the
  // window go, as the display component must, destroys it in its own
  // destructor.)
  components_.clear();
  if (handle_) DestroyHandle();
  Application.FormGone(this);
}

bool TForm::ReadProperty(const TLayoutProperty& p) {
  const std::string& n = p.name;
  if (n == "BorderStyle") {
    BorderStyle = LayoutEnum<TBorderStyle>(p, {{"bsNone", TBorderStyle::bsNone},
                                               {"bsSingle", TBorderStyle::bsSingle},
                                               {"bsSizeable", TBorderStyle::bsSizeable},
                                               {"bsDialog", TBorderStyle::bsDialog}});
  } else if (n == "BorderIcons") {
    const unsigned icons =
        LayoutSet<unsigned>(p, {{"biSystemMenu", 1u}, {"biMinimize", 2u}, {"biMaximize", 4u}});
    BorderIconSystemMenu = icons & 1u;
    BorderIconMinimize = icons & 2u;
    BorderIconMaximize = icons & 4u;
  } else if (n == "Position") {
    Position = LayoutEnum<TPosition>(
        p, {{"poDesigned", TPosition::poDesigned}, {"poScreenCenter", TPosition::poScreenCenter}});
  } else if (n == "WindowState") {
    WindowState = LayoutEnum<TWindowState>(p, {{"wsNormal", TWindowState::wsNormal},
                                               {"wsMaximized", TWindowState::wsMaximized},
                                               {"wsMinimized", TWindowState::wsMinimized}});
  } else if (n == "KeyPreview") KeyPreview = LayoutBool(p);
  else if (n == "Scaled") Scaled = LayoutBool(p);
  else if (n == "ClientWidth") DesignClientWidth = LayoutInt(p);
  else if (n == "ClientHeight") DesignClientHeight = LayoutInt(p);
  else if (n == "Icon") Icon = LayoutString(p);
  else if (n == "OnCreate") OnCreate = NotifyHandler(LayoutIdent(p));
  else if (n == "OnKeyDown") OnKeyDown = KeyHandler(LayoutIdent(p));
  else return TControl::ReadProperty(p);
  return true;
}

double TForm::ScaleFactor() const { return Scaled ? Screen.PixelsPerInch() / 96.0 : 1.0; }

void TForm::CreateHandle() {
  if (handle_) return;
  // Not WS_CLIPCHILDREN: a display component presents through its form's
  // window, and where the platform clips that window's drawing to the part
  // its children do not cover, a control filling the client area would hide
  // every frame.
  DWORD style = 0;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  switch (BorderStyle) {
    case TBorderStyle::bsNone:
      style |= WS_POPUP;
      break;
    case TBorderStyle::bsSingle:
      style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      break;
    case TBorderStyle::bsSizeable:
      style |= WS_OVERLAPPEDWINDOW;
      break;
    case TBorderStyle::bsDialog:
      style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (BorderStyle != TBorderStyle::bsNone) {
    if (!BorderIconSystemMenu) style &= ~static_cast<DWORD>(WS_SYSMENU);
    if (!BorderIconMinimize) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    if (!BorderIconMaximize) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  }
  int width = Width, height = Height;
  if (DesignClientWidth > 0 && DesignClientHeight > 0) {
    const double scale = ScaleFactor();
    RECT r{0, 0, static_cast<LONG>(std::lround(DesignClientWidth * scale)),
           static_cast<LONG>(std::lround(DesignClientHeight * scale))};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    width = r.right - r.left;
    height = r.bottom - r.top;
  }
  int left = Left, top = Top;
  if (Position == TPosition::poScreenCenter) {
    left = (Screen.Width() - width) / 2;
    top = (Screen.Height() - height) / 2;
  }
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  // Owned by the application window, which carries the one taskbar entry.
  CreateWindowHandle(nullptr, style, exStyle, Application.Handle(), left, top, width, height,
                     Widen(Caption));
  if (!Icon.empty()) SetWindowIcons(handle_, Widen(Icon).c_str());
  for (TControl* child : Controls) child->CreateHandle();
  Realign();
}

void TForm::Show() {
  CreateHandle();
  Application.ShowEntry();
  Visible = true;
  ShowWindow(handle_, WindowState == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (handle_) UpdateWindow(handle_);
}

int TForm::ShowModal() {
  CreateHandle();
  ModalResult = mrNone;
  modal_ = true;
  Application.ShowEntry();
  Visible = true;
  ShowWindow(handle_, SW_SHOWNORMAL);
  // Focus the first control that can take it (the dialog's button).
  HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
  SetFocus(first ? first : handle_);
  MSG msg;
  while (ModalResult == mrNone) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      PostQuitMessage(got == 0 ? static_cast<int>(msg.wParam) : 0);
      if (ModalResult == mrNone) ModalResult = mrCancel;
      break;
    }
    if (!IsDialogMessageW(handle_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  modal_ = false;
  Visible = false;
  if (handle_) ShowWindow(handle_, SW_HIDE);
  return ModalResult;
}

void TForm::Close() {
  if (modal_) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
  } else if (Application.MainForm() == this) {
    Application.Terminate();
  } else if (handle_) {
    ShowWindow(handle_, SW_HIDE);
    Visible = false;
  }
}

void TForm::NotifyComponents(UINT message, WPARAM wParam, LPARAM lParam) {
  // By index, with the size read each time: the list is only changed while
  // the layout is read and when the form goes, and a copy would allocate on
  // every such message the running saver gets.
  for (std::size_t i = 0; i < components_.size(); ++i)
    components_[i]->FormMessage(message, wParam, lParam);
}

void TForm::DoKeyDown(std::uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

LRESULT TForm::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Close();
      return 0;
    case WM_GETMINMAXINFO:
      if (BorderStyle == TBorderStyle::bsNone) {
        // Maximised without a frame: the whole screen, not the work area.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxPosition = POINT{0, 0};
        info->ptMaxSize = POINT{Screen.Width(), Screen.Height()};
        info->ptMaxTrackSize = info->ptMaxSize;
        return 0;
      }
      break;
    case WM_ACTIVATEAPP:
      Application.SetActive(wParam != 0);
      NotifyComponents(message, wParam, lParam);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) Application.FormActivated(this);
      break;
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_COMMAND:
      if (lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // Enter and Esc, from the dialog keys: the default or cancel button.
        const bool cancel = LOWORD(wParam) == IDCANCEL;
        for (TComponent* c : components_)
          if (auto* control = dynamic_cast<TControl*>(c))
            if (cancel ? control->IsCancel() : control->IsDefault()) {
              control->Click();
              break;
            }
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      const LRESULT result = TControl::WndProc(message, wParam, lParam);
      NotifyComponents(message, wParam, lParam);
      return result;
    }
    case WM_TIMER:  // the components' own timers on the form's window
    case WM_DESTROY:
      NotifyComponents(message, wParam, lParam);
      break;
    default:
      break;
  }
  return TControl::WndProc(message, wParam, lParam);
}

}  // namespace framework
