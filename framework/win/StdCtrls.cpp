/*
 * Each control takes its stored settings through ReadProperty, which handles its own names and
 * leaves the rest to TControl. Labels, buttons, bevels and images then turn them into a Win32
 * child window in CreateHandle, where styles, sizes and pictures are worked out once; settings
 * must therefore be read first, and a repeated call returns at once while handle_ is set. A panel
 * instead paints its own caption, either in its own window or in its parent's.
 */
#include "framework/win/StdCtrls.h"

#include <cstring>

#include "framework/win/Application.h"
#include "framework/win/Forms.h"
#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"

namespace framework {

// ---- TPanel -----------------------------------------------------------------

bool TPanel::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "BevelOuter") {
    if (LayoutIdent(p) != "bvNone") throw ELayoutError("BevelOuter: only bvNone is supported");
    return true;
  }
  return TControl::ReadProperty(p);
}

// The question passes down through nested panels: a panel whose only child is a panel holding a
// windowed control is windowed too, so that the chain of parent windows has no gap. A panel
// without children answers false.
bool TPanel::Windowed() const {
  for (const TControl* child : Controls)
    if (child->Windowed()) return true;
  return false;
}

void TPanel::DrawCaption(HDC dc, RECT area) {
  if (Caption.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Font.Color));
  // The previous font goes back at the end, because a font must not stay selected in a DC when it
  // is deleted.
  HGDIOBJ old = SelectObject(dc, FontHandle());
  const std::wstring text = Widen(Caption);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
}

void TPanel::PaintWindowless(HDC dc, const RECT& area) {
  TControl::PaintWindowless(dc, area);
  DrawCaption(dc, area);
}

LRESULT TPanel::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint sends WM_ERASEBKGND first when the background needs erasing, so the caption lands
    // on top of it. The caption is centred in the whole client area, not in the part being
    // repainted, or it would shift with each partial repaint.
    HDC dc = BeginPaint(handle_, &ps);
    RECT r;
    GetClientRect(handle_, &r);
    DrawCaption(dc, r);
    EndPaint(handle_, &ps);
    return 0;
  }
  return TControl::WndProc(message, wParam, lParam);
}

// ---- TLabel -----------------------------------------------------------------

bool TLabel::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "AutoSize") AutoSize = LayoutBool(p);
  else if (p.name == "Transparent") Transparent = LayoutBool(p);
  else return TControl::ReadProperty(p);
  return true;
}

void TLabel::CreateHandle() {
  if (handle_) return;
  const std::wstring text = Widen(Caption);
  if (AutoSize) {
    // The label has no window yet, so the text is measured on a screen DC, with the label's font
    // selected because the extent depends on it.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    Width = size.cx;
    Height = size.cy;
  }
  // A transparent label shows its parent's colour behind the text.
  if ((Transparent || ParentColor) && Parent) Color = Parent->Color;
  DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  // OnClick has to be bound by now. Without SS_NOTIFY a static control is transparent to hit
  // tests, and clicks go to the window beneath it.
  if (OnClick) style |= SS_NOTIFY;
  CreateWindowHandle(L"STATIC", style, 0, Parent ? Parent->Handle() : nullptr, Left, Top, Width,
                     Height, text);
}

// ---- TButton ----------------------------------------------------------------

bool TButton::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "Default") Default = LayoutBool(p);
  else if (p.name == "Cancel") Cancel = LayoutBool(p);
  else if (p.name == "ModalResult") ModalResult = LayoutInt(p);
  else return TControl::ReadProperty(p);
  return true;
}

void TButton::CreateHandle() {
  if (handle_) return;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  CreateWindowHandle(L"BUTTON", style, 0, Parent ? Parent->Handle() : nullptr, Left, Top, Width,
                     Height, Widen(Caption));
  // CreateWindowHandle is given no control id, so IDOK is set afterwards; the default button's
  // WM_COMMAND then carries it.
  if (Default) SetWindowLongPtrW(handle_, GWLP_ID, IDOK);
}

void TButton::Click() {
  TControl::Click();
  // Written after TControl::Click, so a button with a result of its own has the last word over one
  // set during the click. With mrNone the form's value is left alone.
  if (ModalResult != mrNone)
    if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
}

// ---- TBevel -----------------------------------------------------------------

bool TBevel::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "Shape") {
    if (LayoutIdent(p) != "bsBottomLine") throw ELayoutError("Shape: only bsBottomLine is supported");
    return true;
  }
  return TControl::ReadProperty(p);
}

void TBevel::CreateHandle() {
  if (handle_) return;
  CreateWindowHandle(L"STATIC", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0,
                     Parent ? Parent->Handle() : nullptr, Left, Top, Width, Height, L"");
}

// ---- TImage -----------------------------------------------------------------

TImage::~TImage() {
  // A static control doesn't free an image given to it with STM_SETIMAGE, so both handles belong
  // to this object.
  if (bitmap_) DeleteObject(bitmap_);
  if (icon_) DestroyIcon(icon_);
}

bool TImage::ReadProperty(const TLayoutProperty& p) {
  if (p.name == "AutoSize") AutoSize = LayoutBool(p);
  else if (p.name == "Stretch") Stretch = LayoutBool(p);
  else if (p.name == "Picture.Bitmap") PictureBitmap = LayoutString(p);
  else if (p.name == "Picture.Icon") PictureIcon = LayoutString(p);
  else return TControl::ReadProperty(p);
  return true;
}

namespace {

// A bitmap resource, or a .bmp file kept as raw data.
HBITMAP LoadPictureBitmap(const std::wstring& name) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // A true bitmap resource is preferred. Otherwise the name is looked up as raw data, where
  // ResourceBytes throws if it is missing; a null result means data was found but not turned into
  // a bitmap.
  if (auto* b = static_cast<HBITMAP>(LoadImageW(instance, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)))
    return b;
  const std::string_view bytes = ResourceBytes(name.c_str());
  // The two headers take 14 + 40 = 54 bytes; shorter data can't hold the fields read below.
  if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPFILEHEADER file;
  std::memcpy(&file, bytes.data(), sizeof file);
  // The file starts with the letters B (0x42) and M (0x4D), which read as a little-endian word
  // give 0x4D42. The pixel offset must fall inside the data.
  if (file.bfType != 0x4D42 || file.bfOffBits >= bytes.size()) return nullptr;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes.data() + sizeof(BITMAPFILEHEADER));
  HDC dc = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bytes.data() + file.bfOffBits, info,
                                  DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return bitmap;
}

}  // namespace

void TImage::CreateHandle() {
  if (handle_) return;
  const std::wstring bitmapName = Widen(PictureBitmap), iconName = Widen(PictureIcon);
  DWORD style = WS_CHILD | WS_VISIBLE;
  // An icon name wins over a bitmap name. The icon is loaded at the control's Width and Height, so
  // these must be set before; AutoSize plays no part for icons.
  if (!PictureIcon.empty()) {
    style |= SS_ICON | SS_REALSIZECONTROL;
    icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), iconName.c_str(), IMAGE_ICON,
                                          Width, Height, 0));
  } else {
    style |= SS_BITMAP;
    if (!PictureBitmap.empty()) bitmap_ = LoadPictureBitmap(bitmapName);
    if (bitmap_ && AutoSize) {
      // The picture's own size, in the directions its alignment leaves free.
      BITMAP bm;
      GetObjectW(bitmap_, sizeof bm, &bm);
      // For a 200 by 50 bitmap, an alTop image 640 wide stays 640 wide and becomes 50 high; an
      // alLeft one becomes 200 wide and keeps its height; alClient keeps both.
      if (Align != TAlign::alTop && Align != TAlign::alBottom && Align != TAlign::alClient) Width = bm.bmWidth;
      if (Align != TAlign::alLeft && Align != TAlign::alRight && Align != TAlign::alClient) Height = bm.bmHeight;
    }
  }
  if (ParentColor && Parent) Color = Parent->Color;
  CreateWindowHandle(L"STATIC", style, 0, Parent ? Parent->Handle() : nullptr, Left, Top, Width,
                     Height, L"");
  // At most one of the two handles is set. If the picture didn't load, neither message is sent and
  // the control stays empty.
  if (icon_) SendMessageW(handle_, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon_));
  if (bitmap_) SendMessageW(handle_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_));
  // Setting a picture resizes a static control to the picture; keep ours.
  SetWindowPos(handle_, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace framework
