// The network settings window.

#include "app/devices/wx/WxNetworkSettingsDialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DevInfo.h"
#include "app/devices/SerialList.h"
#include "app/dialogs/wx/ScreenFit.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxIpField.h"

namespace {

// The other button of a radio pair.
int Partner(int id) {
  // Lets the constructor file one hidden button under both ids of a pair. An id outside the three
  // pairs gives 0.
  switch (id) {
    case IDC_NET_MAIN_AUTO:
      return IDC_NET_MAIN_MANUAL;
    case IDC_NET_MAIN_MANUAL:
      return IDC_NET_MAIN_AUTO;
    case IDC_NET_PRI_AUTO:
      return IDC_NET_PRI_MANUAL;
    case IDC_NET_PRI_MANUAL:
      return IDC_NET_PRI_AUTO;
    case IDC_NET_SEC_AUTO:
      return IDC_NET_SEC_MANUAL;
    case IDC_NET_SEC_MANUAL:
      return IDC_NET_SEC_AUTO;
    default:
      return 0;
  }
}

}  // namespace

// The controls come first, and m_ipFields and m_neither are filled as they are created. The rules
// follow, then the event handlers, which look the fields up by id, and last OnInitDialog, which
// needs all of these in place.
CWxNetworkSettingsDialog::CWxNetworkSettingsDialog(wxWindow* parent, CInventoryMaster* inventory,
                                                   const SDevInfo* device, SNetworkSettingsEnv env)
    : wxDialog(parent, wxID_ANY, "Network settings") {
  SetClientSize(ConvertDialogToPixels(wxSize(633, 266)));
  auto place = [this](wxWindow* control, int x, int y, int w, int h) {
    control->SetSize(wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h))));
  };
  auto label = [this, &place](const char* text, int x, int y, int w, int id = wxID_ANY) {
    auto* s = new wxStaticText(this, id, text);
    place(s, x, y, w, 8);
    return s;
  };
  // Besides creating the field, this records it under its id. IpField, and through it the address
  // methods below, find only fields recorded here.
  auto ipField = [this, &place](int id, int x, int y) {
    auto* field = new CWxIpField(this, id);
    place(field, x, y, 95, 13);
    m_ipFields[id] = field;
    return field;
  };
  // A group of radio buttons always has one checked; a unit without a link shows neither of a pair
  // checked. So each pair's group starts with a hidden button, which is checked while neither is.
  auto radio = [this, &place](int id, const char* text, int x, int y) {
    // The automatic button of each pair must be created before its manual one. The hidden button
    // made here carries wxRB_GROUP, and the buttons created after it join its group until the next
    // one starts.
    const bool first = id == IDC_NET_MAIN_AUTO || id == IDC_NET_PRI_AUTO || id == IDC_NET_SEC_AUTO;
    if (first) {
      auto* neither = new wxRadioButton(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
      neither->Hide();
      // Both ids lead to the same hidden button, so SetCheck can clear either half of the pair.
      m_neither[id] = m_neither[Partner(id)] = neither;
    }
    auto* r = new wxRadioButton(this, id, text);
    place(r, x, y, 185, 10);
    return r;
  };
  // Lays out up to four label and field rows, 17 units apart. For the main CPU at (15, 52) the
  // gateway is row 2, so its field lands at (100, 86) and its label at (25, 88).
  auto interfaceRows = [&](int x, int y, int ip, int mask, int gateway, int dns) {
    const char* names[] = {"IP address:", "Subnet mask:", "Default gateway:", "DNS server:"};
    const int ids[] = {ip, mask, gateway, dns};
    for (int row = 0; row < 4; ++row) {
      // An id of 0 leaves the row out, which is how the main CPU group gets no DNS server field.
      if (!ids[row]) continue;
      label(names[row], x + 10, y + 2 + 17 * row, 70);
      ipField(ids[row], x + 85, y + 17 * row);
    }
  };

  // Main CPU.
  place(new wxStaticBox(this, IDC_NET_MAIN_GROUP, "Main CPU"), 7, 7, 200, 112);
  radio(IDC_NET_MAIN_AUTO, "Obtain an IP address automatically", 15, 22);
  radio(IDC_NET_MAIN_MANUAL, "Use the following IP address:", 15, 36);
  interfaceRows(15, 52, IDC_NET_MAIN_IP, IDC_NET_MAIN_MASK, IDC_NET_MAIN_GATEWAY, 0);

  // Dante.
  place(new wxStaticBox(this, IDC_NET_DANTE_GROUP, "Dante IP audio"), 214, 7, 412, 252);
  label("Select Dante card", 224, 24, 80);
  // Created without wxCB_SORT, as is the switch mode list: AddListItem relies on items staying in
  // the order they were added.
  auto* card = new wxChoice(this, IDC_NET_DANTE_CARD);
  place(card, 310, 21, 110, 14);
  label("Dante name", 224, 42, 80);
  auto* name = new wxTextCtrl(this, IDC_NET_DANTE_NAME);
  name->SetMaxLength(63);
  place(name, 310, 39, 110, 13);
  label("Ethernet switch mode", 224, 60, 80);
  auto* mode = new wxChoice(this, IDC_NET_DANTE_SWITCH_MODE);
  place(mode, 310, 57, 110, 14);
  label("Dante primary interface", 224, 80, 190, IDC_NET_PRI_HEADING);
  label("Dante secondary interface", 422, 80, 190, IDC_NET_SEC_HEADING);
  radio(IDC_NET_PRI_AUTO, "Obtain an IP address automatically", 224, 94);
  radio(IDC_NET_PRI_MANUAL, "Use the following IP address:", 224, 108);
  interfaceRows(224, 124, IDC_NET_PRI_IP, IDC_NET_PRI_MASK, IDC_NET_PRI_GATEWAY, IDC_NET_PRI_DNS);
  radio(IDC_NET_SEC_AUTO, "Obtain an IP address automatically", 422, 94);
  radio(IDC_NET_SEC_MANUAL, "Use the following IP address:", 422, 108);
  interfaceRows(422, 124, IDC_NET_SEC_IP, IDC_NET_SEC_MASK, IDC_NET_SEC_GATEWAY, IDC_NET_SEC_DNS);
  place(new wxStaticBox(this, IDC_NET_STATUS_GROUP, "Dante domain and pin lock status"), 224, 198, 392, 54);
  auto* status = new wxStaticText(this, IDC_NET_STATUS_TEXT, "");
  place(status, 232, 212, 376, 34);

  // OK and Cancel below the main CPU group, so that a narrowed dialog keeps them.
  auto* ok = new wxButton(this, wxID_OK, "OK");
  place(ok, 100, 245, 50, 14);
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  place(cancel, 157, 245, 50, 14);

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CNetworkSettings>(inventory, m_ui.get(), std::move(env));
  // The device is handed over before OnInitDialog, which takes only the window.
  m_rules->SetDevice(device);

  // As the event is not skipped, wxDialog does not close by itself on OK; the window stays until
  // CloseDialog is called.
  ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnOK(); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseDialog(IDC_NET_CANCEL); });
  // The hidden buttons need no handler, as the user cannot click them. wx sends no event for
  // SetValue either, so a change made through SetCheck does not run UpdateEnables.
  for (int id : {IDC_NET_MAIN_AUTO, IDC_NET_MAIN_MANUAL, IDC_NET_PRI_AUTO, IDC_NET_PRI_MANUAL,
                 IDC_NET_SEC_AUTO, IDC_NET_SEC_MANUAL})
    FindWindow(id)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { m_rules->UpdateEnables(); });
  mode->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_rules->UpdateEnables(); });
  card->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_rules->OnDanteCardChanged(); });
  // Every id in this loop and the next must have been created by interfaceRows above, because
  // operator[] would yield a null field for an unknown one. The id is captured by value, since the
  // handlers outlive the loop.
  for (int id : {IDC_NET_MAIN_IP, IDC_NET_PRI_IP, IDC_NET_SEC_IP})
    m_ipFields[id]->onPartChanged = [this, id](int part, int value) {
      m_rules->OnIpFieldChanged(id, part, value);
    };
  // Mask fields report gaining the focus, while address fields report each changed part.
  for (int id : {IDC_NET_MAIN_MASK, IDC_NET_PRI_MASK, IDC_NET_SEC_MASK})
    m_ipFields[id]->onFocus = [this, id] { m_rules->OnMaskFocus(id); };

  // The rules reach the controls by id through this window, so this call has to follow all the
  // creation and binding above.
  m_rules->OnInitDialog(this);
  // After the rules' narrowing of a dialog without Dante, which reads the controls' places.
  ScrollWhereLargerThanScreen(this);
  CentreOnParent();
}

// The members, the rules among them, are destroyed before the wxDialog base destroys the child
// controls.
CWxNetworkSettingsDialog::~CWxNetworkSettingsDialog() = default;

CWxIpField* CWxNetworkSettingsDialog::IpField(int id) const {
  // Uses find rather than operator[], so asking for an id that is no address field adds no entry
  // and gives null, which the callers below test for.
  const auto it = m_ipFields.find(id);
  return it == m_ipFields.end() ? nullptr : it->second;
}

wxChoice* CWxNetworkSettingsDialog::Choice(int id) const {
  return dynamic_cast<wxChoice*>(FindWindow(id));
}

bool CWxNetworkSettingsDialog::IsChecked(int id) {
  auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id));
  return r && r->GetValue();
}

// Unchecking a button that is not checked changes nothing, so its partner keeps its state. With
// manual checked, clearing automatic leaves manual on; clearing manual checks the hidden button,
// and both then read as unchecked.
void CWxNetworkSettingsDialog::SetCheck(int id, bool checked) {
  auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id));
  if (!r) return;
  // A radio button is cleared by checking another one of its group.
  if (checked)
    r->SetValue(true);
  else if (r->GetValue())
    if (const auto neither = m_neither.find(id); neither != m_neither.end()) neither->second->SetValue(true);
}

void CWxNetworkSettingsDialog::EnableControl(int id, bool enable) {
  if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

void CWxNetworkSettingsDialog::ShowControl(int id, bool show) {
  if (wxWindow* w = FindWindow(id)) w->Show(show);
}

void CWxNetworkSettingsDialog::FocusControl(int id) {
  // An address field is made of parts, so the keyboard goes to its first part and not to the
  // field's own window.
  if (CWxIpField* field = IpField(id)) {
    field->Part(0)->SetFocus();
    return;
  }
  if (wxWindow* w = FindWindow(id)) w->SetFocus();
}

bool CWxNetworkSettingsDialog::IsIpBlank(int id) {
  CWxIpField* field = IpField(id);
  // An id without a field counts as blank.
  return !field || field->IsBlank();
}

TIpOctets CWxNetworkSettingsDialog::GetIp(int id) {
  CWxIpField* field = IpField(id);
  // A missing field gives a value-initialised result, so the octets alone do not show that it is
  // missing; IsIpBlank reports such an id as blank.
  return field ? field->GetOctets() : TIpOctets{};
}

void CWxNetworkSettingsDialog::SetIp(int id, const TIpOctets& octets) {
  if (CWxIpField* field = IpField(id)) field->SetOctets(octets);
}

void CWxNetworkSettingsDialog::SetIpPart(int id, int part, int value) {
  if (CWxIpField* field = IpField(id)) field->SetPart(part, value);
}

void CWxNetworkSettingsDialog::ClearList(int id) {
  if (wxChoice* c = Choice(id)) c->Clear();
  // m_listData holds the items' numbers by position, parallel to the choice. Both must be emptied
  // together, or new items would be paired with old numbers.
  m_listData[id].clear();
}

void CWxNetworkSettingsDialog::AddListItem(int id, const std::string& text, u64 data) {
  wxChoice* c = Choice(id);
  if (!c) return;
  // Append puts the text at the end of an unsorted choice, and push_back does the same for its
  // number, so one index serves both. The early return above keeps a number from being stored
  // without its text.
  c->Append(wxString::FromUTF8(text.c_str()));
  m_listData[id].push_back(data);
}

int CWxNetworkSettingsDialog::GetListSelection(int id) {
  wxChoice* c = Choice(id);
  return c ? c->GetSelection() : -1;
}

void CWxNetworkSettingsDialog::SetListSelection(int id, int index) {
  wxChoice* c = Choice(id);
  if (!c) return;
  // An index out of range clears the selection: with two items, both -1 and 2 do so. wx sends no
  // choice event for this call, so OnDanteCardChanged and UpdateEnables do not run because of it.
  c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
}

u64 CWxNetworkSettingsDialog::GetListItemData(int id, int index) {
  // An id not seen before gets an empty list here, so it gives ~0ull, as does the -1 that
  // GetListSelection returns with nothing selected.
  const std::vector<u64>& data = m_listData[id];
  return index >= 0 && index < static_cast<int>(data.size()) ? data[static_cast<std::size_t>(index)] : ~0ull;
}

std::string CWxNetworkSettingsDialog::GetText(int id) {
  wxWindow* w = FindWindow(id);
  // A text field gives its typed content, any other control its label, and a missing one an empty
  // string.
  if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().utf8_string();
  return w ? w->GetLabel().utf8_string() : std::string();
}

void CWxNetworkSettingsDialog::SetText(int id, const std::string& text) {
  wxWindow* w = FindWindow(id);
  const wxString value = wxString::FromUTF8(text.c_str());
  // ChangeValue, unlike SetValue, sends no text event, so filling the field does not look like
  // typing by the user.
  if (auto* t = dynamic_cast<wxTextCtrl*>(w))
    t->ChangeValue(value);
  else if (auto* s = dynamic_cast<wxStaticText*>(w)) {
    s->SetLabel(value);
    s->Wrap(s->GetSize().x);
  }
}

SScreenRect CWxNetworkSettingsDialog::GetControlScreenRect(int id) {
  // Before the window is shown its place on the screen is not known yet; only differences of these
  // rectangles count, so the dialog's client area stands in for the screen.
  if (id == 0) {
    // Id 0 stands for the dialog itself, with its client area's origin at (0, 0). The controls'
    // rectangles below are measured from that same origin, so they can be compared with it.
    const wxSize size = GetClientSize();
    return SScreenRect{0, 0, size.x, size.y};
  }
  wxWindow* w = FindWindow(id);
  if (!w) return {};
  const wxRect r = w->GetRect();
  // Right and bottom lie just past the control: one at x 100 that is 50 wide gives 100 and 150,
  // and their difference is the width.
  return SScreenRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

void CWxNetworkSettingsDialog::SetDialogWidth(int width) {
  // The width is that of the client area, in pixels, without the frame; the height is kept.
  SetClientSize(width, GetClientSize().y);
}

void CWxNetworkSettingsDialog::CloseDialog(int result) {
  // Keeps the exact result, also when the dialog is not modal; the modal return code only tells OK
  // from everything else.
  m_result = result;
  if (IsModal()) EndModal(result == IDC_NET_OK ? wxID_OK : wxID_CANCEL);
}

void RunNetworkSettings(CSerialList& owner, SDevInfo* device, CInventoryMaster* inventory) {
  wxWindow* parent = wxGetActiveWindow();
  // No window of the program may be active at this moment; the main window then serves as the
  // parent.
  if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
  CWxNetworkSettingsDialog dialog(parent, inventory, device);
  // Set before ShowModal, which returns only after the dialog has closed, so the device list knows
  // the rules for the whole time it is open.
  owner.SetOpenNetworkSettings(&dialog.Rules());
  dialog.ShowModal();
  // Must come before the function returns: the dialog and its rules are destroyed there, and the
  // device list would keep a dangling pointer.
  owner.SetOpenNetworkSettings(nullptr);
}
