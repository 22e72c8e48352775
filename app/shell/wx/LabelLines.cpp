// Labels of a fixed size that show every line of their text (LabelLines.h).

#include "app/shell/wx/LabelLines.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

namespace {

int TextHeight(wxStaticText* label, const wxString& text) {
  wxClientDC measure(label);
  measure.SetFont(label->GetFont());
  return measure.GetMultiLineTextExtent(text).y;
}

}  // namespace

int SetLabelLines(wxStaticText* label, const wxString& text) {
  label->SetLabel(text);
  label->Wrap(label->GetClientSize().x);
  return TextHeight(label, label->GetLabel());
}

int LabelLinesHeight(wxStaticText* label, int lines) {
  wxString text = "Ag";
  for (int i = 1; i < lines; ++i) text += "\nAg";
  return TextHeight(label, text);
}
