#include "about/QuickInfoFrm.h"

#include <shellapi.h>

#include <initializer_list>
#include <string>

#include "framework/win/Application.h"
#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"
#include "resource.h"

using namespace framework;

namespace {

// Fills each "%s" of `format` with the next argument, in order ("%%" is a
// per cent sign). Nothing is escaped: the link is passed as it reads.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// The shell is loaded on the first link opened, not with the program: most
// starts of the saver never open one, and loading the shell's libraries
// costs every start its time.
decltype(&ShellExecuteW) ShellExecuteFunction() {
  static const auto function = [] {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    return shell ? reinterpret_cast<decltype(&ShellExecuteW)>(
                       reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")))
                 : nullptr;
  }();
  return function;
}

// The shell's answer is not looked at: when no program takes the link,
// nothing is shown and the dialog stays as it was.
void ShellOpen(HWND owner, const std::string& target) {
  if (auto shellExecute = ShellExecuteFunction())
    shellExecute(owner, Widen(LoadResString(IDS_SHELL_OPEN)).c_str(), Widen(target).c_str(),
                 nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

TQuickInfoForm::TQuickInfoForm() {
  Field("Panel1", Panel1);
  Field("Panel2", Panel2);
  Field("OKBtn", OKBtn);
  Field("Bevel1", Bevel1);
  Field("Image1", Image1);
  Field("Panel3", Panel3);
  Field("ProgramIcon", ProgramIcon);
  Field("ProductName", ProductName);
  Field("Copyright", Copyright);
  Field("Label1", Label1);
  Field("Label2", Label2);
  Field("Label3", Label3);
  Handler("CopyrightClick", TNotifyEvent([this](TObject* s) { CopyrightClick(s); }));
  Handler("Label3Click", TNotifyEvent([this](TObject* s) { Label3Click(s); }));
  LoadLayout(L"TQUICKINFOFORM");
}

void TQuickInfoForm::CopyrightClick(TObject*) {
  const std::string link =
      FormatText(LoadResString(IDS_MAIL_FORMAT),
                 {LoadResString(IDS_MAIL_SCHEME), LoadResString(IDS_MAIL_USER), LoadResString(IDS_MAIL_DOMAIN),
                  LoadResString(IDS_MAIL_FIELD), Application.Title()});
  ShellOpen(Handle(), link);
}

void TQuickInfoForm::Label3Click(TObject*) { ShellOpen(Handle(), LoadResString(IDS_HOME_PAGE)); }
