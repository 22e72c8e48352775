#include "WxTextEdit.h"

#include <wx/app.h>

#include <cmath>

#include "WxViewHost.h"
#include "platform/view/FontDesc.h"
#include "platform/view/TextEdit.h"

namespace VSTGUI {

namespace {
wxRect toWx(const CRect& r) {
  const int left = static_cast<int>(std::floor(r.left)), top = static_cast<int>(std::floor(r.top));
  return wxRect(left, top, static_cast<int>(std::ceil(r.right)) - left,
                static_cast<int>(std::ceil(r.bottom)) - top);
}

long alignmentStyle(CHoriTxtAlign align) {
  return align == kLeftText ? wxTE_LEFT : align == kRightText ? wxTE_RIGHT : wxTE_CENTRE;
}
}  // namespace

CWxTextEdit::CWxTextEdit(wxWindow* host, CTextEdit* edit) : edit(edit) {
  const long style =
      wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxBORDER_NONE | alignmentStyle(edit->getHoriAlign());
  auto* ctrl =
      new wxTextCtrl(host, wxID_ANY, wxString::FromUTF8(edit->getText()),
                     toWx(edit->getFrameRect()).GetPosition(), toWx(edit->getFrameRect()).GetSize(), style);
  control = ctrl;
  if (CFontRef font = edit->getFont()) {
    wxFontInfo info(wxSize(0, static_cast<int>(std::lround(font->getSize() > 0 ? font->getSize() : 12))));
    const std::string family = CFontDesc::platformFamily(font->getName());
    info.FaceName(wxString::FromUTF8(family.substr(0, family.find(','))));
    info.Bold((font->getStyle() & kBoldFace) != 0).Italic((font->getStyle() & kItalicFace) != 0);
    ctrl->SetFont(wxFont(info));
  }
  const CColor back = edit->getBackColor(), fore = edit->getFontColor();
  ctrl->SetBackgroundColour(wxColour(back.red, back.green, back.blue));
  ctrl->SetForegroundColour(wxColour(fore.red, fore.green, fore.blue));
  ctrl->Bind(wxEVT_KEY_DOWN, &CWxTextEdit::onKeyDown, this);
  ctrl->Bind(wxEVT_KILL_FOCUS, &CWxTextEdit::onKillFocus, this);
  ctrl->SetFocus();
  ctrl->SelectAll();
}

CWxTextEdit::~CWxTextEdit() {
  wxTextCtrl* ctrl = control.get();
  if (!ctrl) return;
  ctrl->Unbind(wxEVT_KEY_DOWN, &CWxTextEdit::onKeyDown, this);
  ctrl->Unbind(wxEVT_KILL_FOCUS, &CWxTextEdit::onKillFocus, this);
  // A field hidden with the keyboard focus leaves its window with none, and the keys (the
  // editor's scroll keys among them) would reach nothing until a click: the focus goes back to
  // the host. A field that closes because it lost the focus is hidden only after that event (a
  // field hidden inside it is sent the event again, inside its own dispatch); the host then takes
  // the focus when no window of the program has it (the program went to the background), so
  // that it has it when the program comes back.
  wxWeakRef<wxWindow> host(ctrl->GetParent());
  wxWeakRef<wxTextCtrl> later(ctrl);
  if (focusEvents > 0 && wxTheApp) {
    wxTheApp->CallAfter([later, host] {
      if (later) {
        later->Hide();
        later->Destroy();
      }
      if (host && !wxWindow::FindFocus()) host->SetFocus();
    });
    return;
  }
  if (host && wxWindow::FindFocus() == ctrl) host->SetFocus();
  ctrl->Hide();
  if (wxTheApp)
    wxTheApp->CallAfter([later] {
      if (later) later->Destroy();
    });
  else
    ctrl->Destroy();
}

std::string CWxTextEdit::getText() const {
  return control ? control->GetValue().utf8_string() : std::string();
}

void CWxTextEdit::setText(const std::string& text) {
  if (control) control->ChangeValue(wxString::FromUTF8(text));
}

void CWxTextEdit::updateSize() {
  if (control) control->SetSize(toWx(edit->getFrameRect()));
}

void CWxTextEdit::onKeyDown(wxKeyEvent& event) {
  VstKeyCode key;
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
      key.virt = VKEY_RETURN;
      break;
    case WXK_NUMPAD_ENTER:
      key.virt = VKEY_ENTER;
      break;
    case WXK_ESCAPE:
      key.virt = VKEY_ESCAPE;
      break;
    case WXK_TAB:
      key.virt = VKEY_TAB;
      break;
    default:
      event.Skip();
      return;
  }
  key.modifier = CWxViewHost::keyModifiers(event);
  // The edit may close this field (and delete this object) while handling the key.
  SharedPointer<CTextEdit> hold(edit);
  if (!hold->platformOnKeyDown(key)) event.Skip();
}

int CWxTextEdit::focusEvents = 0;

void CWxTextEdit::onKillFocus(wxFocusEvent& event) {
  event.Skip();
  SharedPointer<CTextEdit> hold(edit);
  // The edit deletes this field while it commits.
  ++focusEvents;
  hold->platformLooseFocus(false);
  --focusEvents;
}

}  // namespace VSTGUI
