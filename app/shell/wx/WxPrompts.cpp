/*
 * Turns the program's prompts into wxMessageDialog boxes, and the button id that ShowModal returns
 * into the program's own answer type. Each box lives on the stack of its function, which blocks
 * until the user or the program answers it. Texts arrive as wide strings and go through ToWx.
 */
#include "app/shell/wx/WxPrompts.h"

#include <wx/msgdlg.h>

#include "shared/Conversions.h"

namespace {

// wxString::FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a bad conversion
// would show a blank box.
wxString ToWx(const std::wstring& text) {
  const std::string utf8 = CConversions::WideToUtf8Lenient(text);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

}  // namespace

EPromptAnswer WxAbortRetryIgnoreBox(wxWindow* parent, const std::wstring& text) {
  wxMessageDialog box(parent, ToWx(text), "Korvan", wxYES_NO | wxCANCEL | wxICON_WARNING);
  // wx has no such set of buttons, so Yes, No and Cancel are relabelled; the switch below must
  // follow the same order.
  box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
  switch (box.ShowModal()) {
    case wxID_NO:
      return EPromptAnswer::Retry;
    case wxID_CANCEL:
      return EPromptAnswer::Ignore;
    default:
      return EPromptAnswer::Abort;
  }
}

void WxWarningBox(wxWindow* parent, const std::wstring& text) {
  wxMessageDialog box(parent, ToWx(text), "Korvan", wxOK | wxICON_WARNING);
  box.ShowModal();
}

EPromptResult WxMessageBox(wxWindow* parent, const std::wstring& text, EPromptButtons buttons,
                           EPromptIcon icon, bool defaultNo, wxDialog** shown) {
  long style = 0;
  switch (buttons) {
    case EPromptButtons::Ok:
      style = wxOK;
      break;
    case EPromptButtons::OkCancel:
      style = wxOK | wxCANCEL;
      break;
    case EPromptButtons::YesNo:
      style = wxYES_NO | (defaultNo ? wxNO_DEFAULT : wxYES_DEFAULT);
      break;
  }
  switch (icon) {
    case EPromptIcon::None:
      style |= wxICON_NONE;
      break;
    case EPromptIcon::Information:
      style |= wxICON_INFORMATION;
      break;
    case EPromptIcon::Question:
      style |= wxICON_QUESTION;
      break;
    case EPromptIcon::Warning:
      style |= wxICON_WARNING;
      break;
    case EPromptIcon::Error:
      style |= wxICON_ERROR;
      break;
  }
  wxMessageDialog box(parent, ToWx(text), "Korvan", style);
  // The box is a local, so the caller's pointer is good only while ShowModal runs and is cleared
  // right after.
  if (shown) *shown = &box;
  const int answer = box.ShowModal();
  if (shown) *shown = nullptr;
  switch (answer) {
    case wxID_OK:
      return EPromptResult::Ok;
    case wxID_YES:
      return EPromptResult::Yes;
    case wxID_NO:
      return EPromptResult::No;
    default:
      // A Yes/No caller knows no Cancel, so a box closed without a button counts as No.
      return buttons == EPromptButtons::YesNo ? EPromptResult::No : EPromptResult::Cancel;
  }
}
