/*
 * Ties control objects to platform windows and does the message handling, painting and layout they
 * share. Settings go into plain fields first; CreateHandle then makes the windows from the parent
 * down, and each window carries a pointer to its control as a window property. ControlWindowProc
 * uses that pointer to pass a message to the control's WndProc, which either answers it or hands
 * it to the class's own procedure. Controls without a window live inside that scheme: their
 * windowed ancestor paints them, finds them under the mouse and passes them presses. Realign and
 * SetBounds call each other down the tree, so a new size at the top reaches the nested controls.
 */
#include "framework/win/Controls.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "framework/win/Application.h"
#include "framework/win/Forms.h"
#include "framework/win/Win32Text.h"

namespace framework {

namespace {

// Name of the window property that holds the TControl pointer. It is set when the window is made
// and removed at WM_NCDESTROY.
const wchar_t kControlProp[] = L"Quellmoor.Control";
const wchar_t kOwnClass[] = L"QuellmoorWindow";

// The static initialiser registers the class on the first call only; later calls just return the
// stored atom.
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

// Gives null for a null window and for a window without the property, so callers can pass on
// whatever handle a message brought.
TControl* ControlOf(HWND hwnd) {
  return hwnd ? static_cast<TControl*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

// Brushes are made once per colour and kept in the map for the rest of the run. Callers must not
// delete them: WM_CTLCOLORSTATIC hands them to the system, which uses them after the handler has
// returned.
HBRUSH BrushFor(COLORREF color) {
  static std::map<COLORREF, HBRUSH> brushes;
  auto it = brushes.find(color);
  if (it != brushes.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(color);
  brushes.emplace(color, brush);
  return brush;
}

// A null cursor hides the pointer. The others are shared system cursors, which need no freeing.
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

// A colour is stored as a number or as a name. The cast keeps the bits of a negative number:
// -2147483633 becomes 0x8000000F, which is clBtnFace. A name not listed here raises an error
// instead of falling back to some colour.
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

// GetKeyState returns a negative value while a key is down. It tells the state as of the message
// last taken from the queue, so it fits the message being handled. Ctrl with the left button gives
// 4 | 8 = 12.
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

// With the top bit set, the low byte is a system colour index: clBtnFace (0x8000000F) asks for
// GetSysColor(15). Other values lose their top byte, so the result is a plain colour that can
// serve as a brush key.
COLORREF ColorToRGB(TColor color) {
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFFu));
  return color & 0x00FFFFFFu;
}

// The one window procedure of our windows and of the standard controls we
// subclass. It is also the boundary of the default error handling: an
// error raised while a message is handled is shown here, and the message
// loop goes on.
LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl* control = ControlOf(hwnd);
  // A window of our own class gets its control here, while CreateWindowExW is still running. Later
  // creation messages thus reach WndProc with handle_ already set.
  if (!control && message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    control = static_cast<TControl*>(cs->lpCreateParams);
    if (control) {
      SetPropW(hwnd, kControlProp, control);
      control->handle_ = hwnd;
    }
  }
  // Messages that come before WM_NCCREATE have no control yet and get the platform's default
  // handling.
  if (!control) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  try {
    result = control->WndProc(message, wParam, lParam);
  } catch (...) {
    // The exception must not travel on through the system's code that called this procedure. The
    // message then returns 0.
    Application.HandleException(std::current_exception());
  }
  // This is the last message a window gets. The link is cut only after WndProc has run, since
  // WndProc still passes handle_ on. A child window destroyed along with its parent clears its own
  // control's handle in this way too.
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
  // The derived parts are already gone here, so messages sent during the destruction run
  // TControl's own WndProc and not an override. The window goes before the font it was told to
  // use.
  if (handle_) DestroyHandle();
  if (font_) DeleteObject(font_);
}

// Values go straight into the fields without moving or repainting a window; CreateHandle reads
// them later. A name not known here goes to the base, whose false tells the loader so.
bool TControl::ReadProperty(const TLayoutProperty& p) {
  const std::string& n = p.name;
  if (n == "Left") Left = LayoutInt(p);
  else if (n == "Top") Top = LayoutInt(p);
  else if (n == "Width") Width = LayoutInt(p);
  else if (n == "Height") Height = LayoutInt(p);
  else if (n == "Caption") Caption = LayoutString(p);
  else if (n == "TabOrder") TabOrder = LayoutInt(p);
  else if (n == "Color") {
    // A colour of its own ends ParentColor. If the layout stores both, the one read last decides.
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
    // The handler is looked up by name in the owning form, so Owner must be set before the
    // settings are read.
    OnClick = Owner->NotifyHandler(LayoutIdent(p));
  } else {
    return TComponent::ReadProperty(p);
  }
  return true;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// The new child goes to the end of the list, which puts it on top for painting and for mouse
// presses; setting the same parent again therefore raises it. Null only detaches. No window is
// moved and no layout is run here.
void TControl::SetParent(TControl* parent) {
  if (Parent) {
    auto& siblings = Parent->Controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  Parent = parent;
  if (parent) parent->Controls.push_back(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Compared before the fields are overwritten. The fields must be set before SetWindowPos, which
  // sends its messages at once, to handlers that may read them.
  const bool changed = left != Left || top != Top || width != Width || height != Height;
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  // A window of its own lays its children out when it is told its new size;
  // otherwise they are laid out here.
  if (handle_)
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    Realign();
  if (changed) BoundsChanged();
}

HWND TControl::WindowHandle() const {
  // The walk stops at a windowed control even when its window is not made yet. The answer is then
  // null, not the window of an ancestor further out.
  const TControl* c = this;
  while (c && !c->handle_ && !c->Windowed()) c = c->Parent;
  return c ? c->handle_ : nullptr;
}

// Adds up the offsets below the windowed ancestor: a control at (10, 5) inside a windowless one at
// (20, 30) gives (30, 35). A windowed control gives (0, 0).
POINT TControl::OriginInWindow() const {
  POINT origin{0, 0};
  for (const TControl* c = this; c && !c->Windowed(); c = c->Parent) {
    origin.x += c->Left;
    origin.y += c->Top;
  }
  return origin;
}

void TControl::MouseDown(UINT, POINT) {}

void TControl::PaintWindowless(HDC dc, const RECT& area) {
  FillRect(dc, &area, BrushFor(ColorToRGB(Color)));
}

TControl* TControl::WindowlessAt(POINT& at) {
  // The control stored last lies on top.
  for (auto it = Controls.rbegin(); it != Controls.rend(); ++it) {
    TControl* c = *it;
    // Left and top edges belong to the control, right and bottom edges do not: Left 10 with Width
    // 20 covers 10 to 29. Windowed children are skipped because the system sends them their own
    // mouse messages.
    if (c->Windowed() || at.x < c->Left || at.y < c->Top || at.x >= c->Left + c->Width ||
        at.y >= c->Top + c->Height)
      continue;
    // The point changes only on a hit, so after a miss it is still in the caller's coordinates. If
    // no inner control is hit, it stays relative to c.
    at.x -= c->Left;
    at.y -= c->Top;
    TControl* inner = c->WindowlessAt(at);
    return inner ? inner : c;
  }
  return nullptr;
}

void TControl::ExcludeSelfPainting(HDC dc, POINT origin) {
  for (TControl* c : Controls) {
    if (c->Windowed()) continue;
    const POINT at{origin.x + c->Left, origin.y + c->Top};
    // The whole area is cut out, along with whatever children lie in it. Otherwise the search goes
    // deeper, as a nested control may cover its own area.
    if (c->PaintsItself())
      ExcludeClipRect(dc, at.x, at.y, at.x + c->Width, at.y + c->Height);
    else
      c->ExcludeSelfPainting(dc, at);
  }
}

// Paints in stored order, each control before its children, so later ones land on top.
// WindowlessAt searches backwards to match this.
void TControl::PaintWindowlessChildren(HDC dc, POINT origin) {
  for (TControl* c : Controls) {
    if (c->Windowed()) continue;
    const POINT at{origin.x + c->Left, origin.y + c->Top};
    c->PaintWindowless(dc, RECT{at.x, at.y, at.x + c->Width, at.y + c->Height});
    c->PaintWindowlessChildren(dc, at);
  }
}

void TControl::EraseBackground(HDC dc) {
  // Nothing is painted where a windowless control covers its area itself (a
  // display component showing its frames): no flash of colour, no work.
  const int saved = SaveDC(dc);
  // The areas must be cut out before the fill, as clipping affects only later drawing.
  ExcludeSelfPainting(dc, POINT{0, 0});
  RECT r;
  GetClientRect(handle_, &r);
  FillRect(dc, &r, BrushFor(ColorToRGB(Color)));
  PaintWindowlessChildren(dc, POINT{0, 0});
  // The device context belongs to the sender of the message, so the cut-out areas are taken back.
  RestoreDC(dc, saved);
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

// Climbs to the topmost ancestor. The result is null when that is not a form, as for a control not
// yet placed in one; Scale then counts as 1.
TForm* TControl::ParentForm() {
  TControl* c = this;
  while (c->Parent) c = c->Parent;
  return dynamic_cast<TForm*>(c);
}

double TControl::Scale() {
  TForm* form = ParentForm();
  return form ? form->ScaleFactor() : 1.0;
}

// Halves round away from zero: -11 at scale 1.5 is -16.5 and becomes -17.
int TControl::Scaled(int designPixels) {
  return static_cast<int>(std::lround(designPixels * Scale()));
}

// The font is made on first use and kept until the control is destroyed, so Font must be complete
// before the first call.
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
    // Passing `this` lets ControlWindowProc link window and control during WM_NCCREATE.
    handle_ = CreateWindowExW(exStyle, kOwnClass, text.c_str(), style, left, top, width, height,
                              parent, nullptr, instance, this);
  } else {
    HWND hwnd = CreateWindowExW(exStyle, className, text.c_str(), style, left, top, width, height,
                                parent, nullptr, instance, nullptr);
    // A standard control runs its creation under its class's own procedure and is taken over
    // afterwards. The property must be set before the procedure is swapped, or ControlWindowProc
    // would not find the control. The old procedure is kept because WndProc forwards to it.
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
  // A control of our own window class: a plain child window, where it needs
  // a window at all.
  if (!handle_ && Windowed())
    CreateWindowHandle(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                       WS_EX_CONTROLPARENT, Parent ? Parent->Handle() : nullptr, Left, Top, Width,
                       Height, Widen(Caption));
  // The children come after this control's window, since a child window needs its parent's handle
  // to be created.
  for (TControl* child : Controls) child->CreateHandle();
  // Places the children now that their windows exist. A windowless control gets no WM_SIZE, so
  // this call is what lays out its children.
  Realign();
}

void TControl::DestroyHandle() {
  if (handle_) DestroyWindow(handle_);
  handle_ = nullptr;
}

// Each aligned child takes a strip off the remaining area, in the order top, bottom, left, right;
// client takes what is left. In an area of 200 by 100, a top child 20 high and a left child 50
// wide leave the client child at (50, 20) with 150 by 80.
void TControl::Realign() {
  // Placing a child may lead back here, for instance from a BoundsChanged override; the inner call
  // then does nothing.
  if (realigning_) return;
  realigning_ = true;
  RECT rest{0, 0, ClientWidth(), ClientHeight()};
  auto place = [](TControl* c, int l, int t, int w, int h) {
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  };
  // Works on a copy, because sorting Controls itself would change which control lies on top.
  auto withAlign = [&](TAlign a) {
    std::vector<TControl*> list;
    for (TControl* c : Controls)
      if (c->Align == a) list.push_back(c);
    // Controls of one alignment stack in the order of their position.
    std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
      // Bottom and right compare the outer edges, the farthest first: an alBottom child ending at
      // 100 is placed before one ending at 80. Equal positions keep their stored order.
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
  // Several client children all get the same area and overlap.
  for (TControl* c : withAlign(TAlign::alClient))
    place(c, rest.left, rest.top, rest.right - rest.left, rest.bottom - rest.top);
  realigning_ = false;
}

// A case that returns has answered the message; one that breaks goes on to the procedure call at
// the end. classProc_ is set only for subclassed standard controls.
LRESULT TControl::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        if (Screen.Cursor() != crDefault) {
          ::SetCursor(CursorHandle(Screen.Cursor()));
          return TRUE;
        }
        // The default procedure offers this message to the parent window first, so a parent also
        // sees it for its children. The check keeps it from forcing its own cursor on them.
        if (reinterpret_cast<HWND>(wParam) == handle_) {
          POINT at;
          GetCursorPos(&at);
          ScreenToClient(handle_, &at);
          const TControl* under = classProc_ ? nullptr : WindowlessAt(at);
          const TCursor cursor = under && under->Cursor != crDefault ? under->Cursor : Cursor;
          // A standard control left at crDefault keeps the cursor of its class. Our own class has
          // none, so there crDefault is set here, as the arrow.
          if (cursor != crDefault || !classProc_) {
            ::SetCursor(CursorHandle(cursor));
            return TRUE;
          }
        }
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (!classProc_) {
        // Coordinates are signed 16-bit values: 0xFFFB means -5, not 65531.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (TControl* under = WindowlessAt(at)) {
          under->MouseDown(message, at);
          return 0;
        }
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      TForm* form = ParentForm();
      if (form && (form == this || form->KeyPreview)) {
        auto key = static_cast<std::uint16_t>(wParam);
        form->DoKeyDown(key, CurrentShiftState());
        // A handler swallows the key by setting it to 0. Any other change has no effect on the
        // window, which is still given the original wParam.
        if (key == 0) return 0;
      }
      break;
    }
    case WM_COMMAND:
      // Standard controls report clicks to their parent window, so the child is looked up from
      // lParam. Menu commands carry 0 there and pass through.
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
        // The background behind the text must match the returned brush, or the text would stand in
        // a box of another colour.
        SetBkColor(dc, ColorToRGB(child->Color));
        return reinterpret_cast<LRESULT>(BrushFor(ColorToRGB(child->Color)));
      }
      break;
    case WM_ERASEBKGND:
      if (!classProc_) {
        EraseBackground(reinterpret_cast<HDC>(wParam));
        // Tells the system that the background is done, so it does not erase again.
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

}  // namespace framework
