// TQuickInfoForm: the About dialog of configuration mode. It names the
// product, carries the author line, a one-line description and the home-page
// address, and offers two links: the author line starts an e-mail to the
// author with the application title as its subject, the address opens the
// home page. Everything it shows is in its stored layout (TQUICKINFOFORM);
// the links' texts are in the string table. It keeps no state.
#pragma once

#include "framework/win/Forms.h"
#include "framework/win/StdCtrls.h"

class TQuickInfoForm : public framework::TForm {
 public:
  framework::TPanel Panel1;
  framework::TPanel Panel2;
  framework::TButton OKBtn;
  framework::TBevel Bevel1;
  framework::TImage Image1;
  framework::TPanel Panel3;
  framework::TImage ProgramIcon;
  framework::TLabel ProductName;
  framework::TLabel Copyright;
  framework::TLabel Label1;
  framework::TLabel Label2;
  framework::TLabel Label3;

  // Builds the dialog from its stored layout; it shows when ShowModal is called.
  TQuickInfoForm();

  // The author line: asks the shell to open the e-mail link.
  void CopyrightClick(framework::TObject* Sender);
  // The address: asks the shell to open the home page.
  void Label3Click(framework::TObject* Sender);
};
