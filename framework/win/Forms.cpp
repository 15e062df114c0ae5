#include "framework/win/Forms.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "framework/win/Application.h"
#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"

namespace framework {

namespace {

const wchar_t kControlProp[] = L"Quellmoor.Control";
const wchar_t kOwnClass[] = L"QuellmoorWindow";

ATOM RegisterOwnClass() {
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ControlWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kOwnClass;
    // No class cursor and no background brush: WM_SETCURSOR and
    // WM_ERASEBKGND are answered per control.
    return RegisterClassExW(&wc);
  }();
  return atom;
}

TControl* ControlOf(HWND hwnd) {
  return hwnd ? static_cast<TControl*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

HBRUSH BrushFor(COLORREF color) {
  static std::map<COLORREF, HBRUSH> brushes;
  auto it = brushes.find(color);
  if (it != brushes.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(color);
  brushes.emplace(color, brush);
  return brush;
}

HCURSOR CursorHandle(TCursor cursor) {
  switch (cursor) {
    case crNone:
      return nullptr;
    case crHandPoint:
      return LoadCursorW(nullptr, IDC_HAND);
    default:
      return LoadCursorW(nullptr, IDC_ARROW);
  }
}

TColor ReadColor(const TLayoutProperty& p) {
  if (p.value.kind == TLayoutValue::Kind::Integer) return static_cast<TColor>(p.value.integer);
  const std::string& c = LayoutIdent(p);
  if (c == "clBtnFace") return clBtnFace;
  if (c == "clWindowText") return clWindowText;
  if (c == "clWhite") return clWhite;
  if (c == "clBlack") return clBlack;
  if (c == "clBlue") return clBlue;
  throw ELayoutError("unknown colour " + c);
}

}  // namespace

TShiftState CurrentShiftState() {
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_LBUTTON) < 0) s |= ssLeft;
  if (GetKeyState(VK_RBUTTON) < 0) s |= ssRight;
  if (GetKeyState(VK_MBUTTON) < 0) s |= ssMiddle;
  return s;
}

COLORREF ColorToRGB(TColor color) {
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFFu));
  return color & 0x00FFFFFFu;
}

bool LayoutBool(const TLayoutProperty& p) {
  const std::string& v = LayoutIdent(p);
  if (v == "True") return true;
  if (v == "False") return false;
  throw ELayoutError(p.name + ": expected True or False");
}

int LayoutInt(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::Integer) throw ELayoutError(p.name + ": expected a number");
  return static_cast<int>(p.value.integer);
}

std::string LayoutString(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::String) throw ELayoutError(p.name + ": expected a string");
  return p.value.text;
}

const std::string& LayoutIdent(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::Ident) throw ELayoutError(p.name + ": expected a name");
  return p.value.text;
}

// The one window procedure of our windows and of the standard controls we
// subclass. It is also the boundary of the default error handling: an
// error raised while a message is handled is shown here, and the message
// loop goes on.
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl* control = ControlOf(hwnd);
  if (!control && message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    control = static_cast<TControl*>(cs->lpCreateParams);
    if (control) {
      SetPropW(hwnd, kControlProp, control);
      control->handle_ = hwnd;
    }
  }
  if (!control) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  try {
    result = control->WndProc(message, wParam, lParam);
  } catch (...) {
    Application.HandleException(std::current_exception());
  }
  if (message == WM_NCDESTROY) {
    RemovePropW(hwnd, kControlProp);
    control->handle_ = nullptr;
  }
  return result;
}

// ---- TComponent -----------------------------------------------------------

bool TComponent::ReadProperty(const TLayoutProperty&) { return false; }

void TComponent::FormMessage(UINT, WPARAM, LPARAM) {}

// ---- TControl -------------------------------------------------------------

TControl::~TControl() {
  if (handle_) DestroyHandle();
  if (font_) DeleteObject(font_);
}

bool TControl::ReadProperty(const TLayoutProperty& p) {
  const std::string& n = p.name;
  if (n == "Left") Left = LayoutInt(p);
  else if (n == "Top") Top = LayoutInt(p);
  else if (n == "Width") Width = LayoutInt(p);
  else if (n == "Height") Height = LayoutInt(p);
  else if (n == "Caption") Caption = LayoutString(p);
  else if (n == "TabOrder") TabOrder = LayoutInt(p);
  else if (n == "Color") {
    Color = ReadColor(p);
    ParentColor = false;
  } else if (n == "ParentColor") ParentColor = LayoutBool(p);
  else if (n == "Font.Name") Font.Name = LayoutString(p);
  else if (n == "Font.Height") Font.Height = LayoutInt(p);
  else if (n == "Font.Color") Font.Color = ReadColor(p);
  else if (n == "Font.Style") {
    const unsigned style = LayoutSet<unsigned>(p, {{"fsBold", 1u}, {"fsUnderline", 2u}});
    Font.Bold = style & 1u;
    Font.Underline = style & 2u;
  } else if (n == "Align") {
    Align = LayoutEnum<TAlign>(p, {{"alNone", TAlign::alNone},
                                   {"alTop", TAlign::alTop},
                                   {"alBottom", TAlign::alBottom},
                                   {"alLeft", TAlign::alLeft},
                                   {"alRight", TAlign::alRight},
                                   {"alClient", TAlign::alClient}});
  } else if (n == "Cursor") {
    Cursor = LayoutEnum<TCursor>(p, {{"crDefault", crDefault}, {"crNone", crNone}, {"crHandPoint", crHandPoint}});
  } else if (n == "OnClick") {
    OnClick = Owner->NotifyHandler(LayoutIdent(p));
  } else {
    return TComponent::ReadProperty(p);
  }
  return true;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::SetParent(TControl* parent) {
  if (Parent) {
    auto& siblings = Parent->Controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  Parent = parent;
  if (parent) parent->Controls.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  if (handle_)
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    Realign();
}

int TControl::ClientWidth() const {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r.right - r.left;
  }
  return Width;
}

int TControl::ClientHeight() const {
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r.bottom - r.top;
  }
  return Height;
}

TForm* TControl::ParentForm() {
  TControl* c = this;
  while (c->Parent) c = c->Parent;
  return dynamic_cast<TForm*>(c);
}

double TControl::Scale() {
  TForm* form = ParentForm();
  return form ? form->ScaleFactor() : 1.0;
}

int TControl::Scaled(int designPixels) {
  return static_cast<int>(std::lround(designPixels * Scale()));
}

HFONT TControl::FontHandle() {
  if (!font_) {
    const std::wstring face = Widen(Font.Name);
    font_ = CreateFontW(Font.Height, 0, 0, 0, Font.Bold ? FW_BOLD : FW_NORMAL, FALSE,
                        Font.Underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        face.c_str());
  }
  return font_;
}

void TControl::CreateWindowHandle(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent,
                                  int left, int top, int width, int height,
                                  const std::wstring& text) {
  RegisterOwnClass();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!className) {
    handle_ = CreateWindowExW(exStyle, kOwnClass, text.c_str(), style, left, top, width, height,
                              parent, nullptr, instance, this);
  } else {
    HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, left, top, width, height,
                                parent, nullptr, instance, nullptr);
    if (hwnd) {
      handle_ = hwnd;
      SetPropW(hwnd, kControlProp, this);
      classProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWindowProc)));
    }
  }
  if (!handle_) throw std::runtime_error("Error creating window " + Name);
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
}

void TControl::CreateHandle() {
  // A control of our own window class: a plain child window.
  if (!handle_)
    CreateWindowHandle(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                       WS_EX_CONTROLPARENT, Parent ? Parent->Handle() : nullptr, Left, Top, Width,
                       Height, Widen(Caption));
  for (TControl* child : Controls) child->CreateHandle();
  Realign();
}

void TControl::DestroyHandle() {
  if (handle_) DestroyWindow(handle_);
  handle_ = nullptr;
}

void TControl::Realign() {
  if (realigning_) return;
  realigning_ = true;
  RECT rest{0, 0, ClientWidth(), ClientHeight()};
  auto place = [](TControl* c, int l, int t, int w, int h) {
    c->Left = l;
    c->Top = t;
    c->Width = std::max(w, 0);
    c->Height = std::max(h, 0);
    if (c->handle_)
      SetWindowPos(c->handle_, nullptr, c->Left, c->Top, c->Width, c->Height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  };
  auto withAlign = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : Controls)
      if (c->Align == a) list.push_back(c);
    // Controls of one alignment stack in the order of their position.
    std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
      switch (a) {
        case TAlign::alTop: return x->Top < y->Top;
        case TAlign::alBottom: return x->Top + x->Height > y->Top + y->Height;
        case TAlign::alLeft: return x->Left < y->Left;
        case TAlign::alRight: return x->Left + x->Width > y->Left + y->Width;
        default: return false;
      }
    });
    return list;
  };
  for (TControl* c : withAlign(TAlign::alTop)) {
    place(c, rest.left, rest.top, rest.right - rest.left, c->Height);
    rest.top += c->Height;
  }
  for (TControl* c : withAlign(TAlign::alBottom)) {
    rest.bottom -= c->Height;
    place(c, rest.left, rest.bottom, rest.right - rest.left, c->Height);
  }
  for (TControl* c : withAlign(TAlign::alLeft)) {
    place(c, rest.left, rest.top, c->Width, rest.bottom - rest.top);
    rest.left += c->Width;
  }
  for (TControl* c : withAlign(TAlign::alRight)) {
    rest.right -= c->Width;
    place(c, rest.right, rest.top, c->Width, rest.bottom - rest.top);
  }
  for (TControl* c : withAlign(TAlign::alClient))
    place(c, rest.left, rest.top, rest.right - rest.left, rest.bottom - rest.top);
  realigning_ = false;
}

LRESULT TControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        if (Screen.Cursor() != crDefault) {
          ::SetCursor(CursorHandle(Screen.Cursor()));
          return TRUE;
        }
        if (reinterpret_cast<HWND>(wParam) == handle_ && (Cursor != crDefault || !classProc_)) {
          ::SetCursor(CursorHandle(Cursor));
          return TRUE;
        }
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      TForm* form = ParentForm();
      if (form && (form == this || form->KeyPreview)) {
        auto key = static_cast<std::uint16_t>(wParam);
        form->DoKeyDown(key, CurrentShiftState());
        if (key == 0) return 0;
      }
      break;
    }
    case WM_COMMAND:
      if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
        const WORD code = HIWORD(wParam);
        if (code == BN_CLICKED || code == STN_CLICKED) {
          child->Click();
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorToRGB(child->Font.Color));
        SetBkColor(dc, ColorToRGB(child->Color));
        return reinterpret_cast<LRESULT>(BrushFor(ColorToRGB(child->Color)));
      }
      break;
    case WM_ERASEBKGND:
      if (!classProc_) {
        RECT r;
        GetClientRect(handle_, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, BrushFor(ColorToRGB(Color)));
        return 1;
      }
      break;
    case WM_SIZE:
      if (!classProc_) Realign();
      break;
    default:
      break;
  }
  if (classProc_) return CallWindowProcW(classProc_, handle_, message, wParam, lParam);
  return DefWindowProcW(handle_, message, wParam, lParam);
}

// ---- TForm ----------------------------------------------------------------

TForm::~TForm() {
  // The fields of the derived form are gone by now: its window must not
  // reach them while it is destroyed. (A form whose components must see the
  // window go, as the display component must, destroys it in its own
  // destructor.)
  components_.clear();
  if (handle_) DestroyHandle();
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

void TForm::Field(const char* name, TComponent& component) {
  component.Name = name;
  component.Owner = this;
  fields_[name] = &component;
}

void TForm::Handler(const char* name, TNotifyEvent h) { notifyHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TKeyEvent h) { keyHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TMouseEvent h) { mouseHandlers_[name] = std::move(h); }
void TForm::Handler(const char* name, TTimerEvent h) { timerHandlers_[name] = std::move(h); }

namespace {
template <typename Map>
typename Map::mapped_type Lookup(const Map& map, const std::string& name, const char* kind) {
  auto it = map.find(name);
  if (it == map.end()) throw ELayoutError(std::string("no ") + kind + " handler " + name);
  return it->second;
}
}  // namespace

TNotifyEvent TForm::NotifyHandler(const std::string& n) const { return Lookup(notifyHandlers_, n, "notify"); }
TKeyEvent TForm::KeyHandler(const std::string& n) const { return Lookup(keyHandlers_, n, "key"); }
TMouseEvent TForm::MouseHandler(const std::string& n) const { return Lookup(mouseHandlers_, n, "mouse"); }
TTimerEvent TForm::TimerHandler(const std::string& n) const { return Lookup(timerHandlers_, n, "timer"); }

void TForm::ReadObject(const TLayoutObject& object, TComponent& component) {
  for (const TLayoutProperty& p : object.properties)
    if (!component.ReadProperty(p))
      throw ELayoutError(object.name + ": unknown setting " + p.name);
  for (const auto& child : object.children) {
    auto it = fields_.find(child->name);
    if (it == fields_.end()) throw ELayoutError("unknown component " + child->name);
    TComponent& c = *it->second;
    if (child->className != c.ClassName())
      throw ELayoutError(child->name + " is a " + c.ClassName() + ", not a " + child->className);
    components_.push_back(&c);
    if (auto* control = dynamic_cast<TControl*>(&c)) {
      auto* parent = dynamic_cast<TControl*>(&component);
      control->SetParent(parent ? parent : this);
    }
    ReadObject(*child, c);
  }
}

void TForm::LoadLayout(const wchar_t* resourceName) {
  const auto root = ParseLayout(ResourceBytes(resourceName));
  Name = root->name;
  Owner = this;
  ReadObject(*root, *this);
  // Design-time pixels become the screen's pixels once, here.
  const double scale = ScaleFactor();
  if (scale != 1.0) {
    auto scaleControl = [scale](TControl& c) {
      auto s = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
      c.Left = s(c.Left);
      c.Top = s(c.Top);
      c.Width = s(c.Width);
      c.Height = s(c.Height);
      c.Font.Height = s(c.Font.Height);
    };
    for (TComponent* c : components_)
      if (auto* control = dynamic_cast<TControl*>(c)) scaleControl(*control);
    Font.Height = static_cast<int>(std::lround(Font.Height * scale));
  }
  for (TComponent* c : components_) c->Loaded();
  Loaded();
  if (OnCreate) OnCreate(this);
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
  CreateWindowHandle(nullptr, style, exStyle, nullptr, left, top, width, height, Widen(Caption));
  if (!Icon.empty()) {
    const std::wstring name = Widen(Icon);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto big = LoadImageW(instance, name.c_str(), IMAGE_ICON, 32, 32, 0);
    auto small = LoadImageW(instance, name.c_str(), IMAGE_ICON, 16, 16, 0);
    if (big) SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
  for (TControl* child : Controls) child->CreateHandle();
  Realign();
}

void TForm::Show() {
  CreateHandle();
  Visible = true;
  ShowWindow(handle_, WindowState == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (handle_) UpdateWindow(handle_);
}

int TForm::ShowModal() {
  CreateHandle();
  ModalResult = mrNone;
  modal_ = true;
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
  // A copy: a component's handling may close or change the form.
  for (TComponent* c : std::vector<TComponent*>(components_)) c->FormMessage(message, wParam, lParam);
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
    case WM_DESTROY:
      NotifyComponents(message, wParam, lParam);
      break;
    default:
      break;
  }
  return TControl::WndProc(message, wParam, lParam);
}

}  // namespace framework
