#include "app/shell/wx/WxPrompts.h"

#include <wx/msgdlg.h>

#include "shared/Conversions.h"

namespace {

wxString ToWx(const std::wstring& text) {
  const std::string utf8 = CConversions::WideToUtf8Lenient(text);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

}  // namespace

EPromptAnswer WxAbortRetryIgnoreBox(wxWindow* parent, const std::wstring& text) {
  wxMessageDialog box(parent, ToWx(text), "Korvan", wxYES_NO | wxCANCEL | wxICON_WARNING);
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
