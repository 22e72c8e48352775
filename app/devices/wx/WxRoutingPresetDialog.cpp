// The routing-presets dialog's wx window.

#include "app/devices/wx/WxRoutingPresetDialog.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>

#include "app/dialogs/wx/ScreenFit.h"
#include "app/dialogs/wx/WxDialogUi.h"
#include "app/dialogs/wx/WxReportList.h"

namespace {

wxRect Units(wxWindow* window, int x, int y, int w, int h) {
  const wxPoint at = window->ConvertDialogToPixels(wxPoint(x, y));
  const wxSize size = window->ConvertDialogToPixels(wxSize(w, h));
  return wxRect(at, size);
}

wxColour FromColorRef(COLORREF c) {
  return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A report list whose header carries the three coloured squares; its rows have no images.
class CWxHeaderImageList final : public CWxReportList {
 public:
  CWxHeaderImageList(wxWindow* parent, int id) : CWxReportList(parent, id, false) {
    auto* images = new wxImageList(16, 16, false, 3);
    for (COLORREF colour : {rtpre::kGreen, rtpre::kRed, rtpre::kBlue}) {
      wxBitmap square(16, 16, 24);
      {
        wxMemoryDC dc(square);
        dc.SetBackground(wxBrush(FromColorRef(colour)));
        dc.Clear();
      }
      images->Add(square);
    }
    AssignImageList(images, wxIMAGE_LIST_SMALL);
  }

 protected:
  int OnGetItemImage(long) const override { return -1; }
  int OnGetItemColumnImage(long, long) const override { return -1; }
};

// A report list that draws its cells' own colours over the rows the list drew: the generic list
// of this toolkit takes colours per row only.
class CWxCellColourList final : public CWxReportList {
 public:
  using Colours = std::function<bool(int row, int column, COLORREF* background, COLORREF* text)>;

  CWxCellColourList(wxWindow* parent, int id, Colours colours)
      : CWxReportList(parent, id, false), m_colours(std::move(colours)) {
    // The list's children are its header and, below it, the window of its rows; which is which is
    // known once they are placed.
    for (wxWindow* child : GetChildren()) child->Bind(wxEVT_PAINT, &CWxCellColourList::OnRowsPaint, this);
  }

 private:
  void OnRowsPaint(wxPaintEvent& event) {
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (m_painting || !window || window->GetPosition().y <= 0) {
      event.Skip();
      return;
    }
    m_rows = window;
    // The list draws its rows first, then the coloured cells go over them.
    m_painting = true;
    m_rows->GetEventHandler()->ProcessEvent(event);
    m_painting = false;
    wxPaintDC dc(m_rows);
    dc.SetFont(GetFont());
    const wxPoint origin = m_rows->GetPosition();
    const long first = std::max(0L, GetTopItem());
    const long last = std::min(static_cast<long>(GetItemCount()), first + GetCountPerPage() + 2);
    for (long row = first; row < last; ++row)
      for (int column = 0; column < GetColumnCount(); ++column) {
        COLORREF back = 0, text = 0;
        if (!m_colours || !m_colours(static_cast<int>(row), column, &back, &text)) continue;
        wxRect cell;
        if (!GetSubItemRect(row, column, cell, wxLIST_RECT_BOUNDS)) continue;
        cell.Offset(-origin.x, -origin.y);
        cell.Deflate(1, 1);
        cell.width -= 1;
        cell.SetTop(cell.GetTop() + 1);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(FromColorRef(back)));
        dc.DrawRectangle(cell);
        dc.SetTextForeground(FromColorRef(text));
        wxDCClipper clip(dc, cell);
        const wxString label = OnGetItemText(row, column);
        dc.DrawText(label, cell.x + 5, cell.y + (cell.height - dc.GetCharHeight()) / 2);
      }
  }

  Colours m_colours;
  wxWindow* m_rows = nullptr;
  bool m_painting = false;
};

}  // namespace

CWxRoutingPresetDialog::CWxRoutingPresetDialog(wxWindow* parent, CInventoryMaster* inventory,
                                               SRoutingPresetEnv env)
    : CWxEditingDialog(parent, wxID_ANY, "Routing Presets", wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  m_designClient = ConvertDialogToPixels(wxSize(709, 310));
  SetClientSize(m_designClient);
  auto place = [this](wxWindow* control, int x, int y, int w, int h) {
    control->SetSize(Units(this, x, y, w, h));
  };

  auto* label = new wxStaticText(this, IDC_RTPRE_SELECT_LABEL, "Select unit:");
  place(label, 7, 8, 37, 8);
  m_units = new wxChoice(this, IDC_RTPRE_UNITS);
  place(m_units, 52, 7, 170, 14);
  auto* open = new wxButton(this, IDC_RTPRE_OPEN_DEVICE_LIST, "Open device list...");
  place(open, 259, 7, 88, 14);
  m_presets = new CWxReportList(this, IDC_RTPRE_PRESETS, true);
  m_sets = new CWxCellColourList(this, IDC_RTPRE_SETS,
                                 [this](int row, int column, COLORREF* back, COLORREF* text) {
                                   return m_rules && m_rules->GetSetCellColours(row, column, back, text);
                                 });
  m_outputs = new CWxHeaderImageList(this, IDC_RTPRE_OUTPUTS);
  // The lists take their minimum sizes' widths or heights when the window is at its minimum. A
  // screen smaller than that (a desktop scaled up) caps it: the lists shrink further.
  const wxSize least = CapToScreen(this, wxSize(1080, 540));
  SetMinSize(least);
  SetSize(CapToScreen(this, wxSize(std::max(GetSize().x, least.x), std::max(GetSize().y, least.y))));
  Relayout();

  m_ui = std::make_unique<CWxDialogUi>(this);
  m_rules = std::make_unique<CRoutingPreset>(inventory, m_ui.get(), std::move(env));

  m_units->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_rules->OnUnitSelChange(); });
  open->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_rules->OnOpenDeviceList(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    const bool isReturn = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    const bool isEscape = key == WXK_ESCAPE;
    if (!isReturn && !isEscape) {
      e.Skip();
      return;
    }
    if (m_rules && m_rules->PreTranslateKey(isReturn, isEscape)) return;
    if (isEscape) {
      if (IsModal())
        EndModal(wxID_CANCEL);
      else
        Close();
    }
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    Relayout();
    if (m_rules) m_rules->OnSize();
  });

  m_rules->OnInitDialog(this);
  CentreOnParent();
}

CWxRoutingPresetDialog::~CWxRoutingPresetDialog() {
  // The rules leave the inventory and the lists while the list windows still exist.
  if (m_rules) m_rules->OnDestroy();
  m_rules.reset();
}

void CWxRoutingPresetDialog::Relayout() {
  if (!m_presets || !m_sets || !m_outputs) return;
  // Only sizes change: the preset list follows the height, the source-set list the width, the
  // output list both, by what the client area differs from the layout's size. The layout's dialog
  // units come out wider here than the minimum size allows, so the lists also shrink, never below
  // a tenth of their layout size.
  const wxSize client = GetClientSize();
  const int dw = client.x - m_designClient.x;
  const int dh = client.y - m_designClient.y;
  auto grow = [](int size, int by) { return std::max(size / 10, size + by); };
  wxRect presets = Units(this, 7, 32, 162, 270);
  presets.height = grow(presets.height, dh);
  m_presets->SetSize(presets);
  wxRect sets = Units(this, 172, 32, 530, 101);
  sets.width = grow(sets.width, dw);
  m_sets->SetSize(sets);
  wxRect outputs = Units(this, 172, 136, 530, 166);
  outputs.width = grow(outputs.width, dw);
  outputs.height = grow(outputs.height, dh);
  m_outputs->SetSize(outputs);
}

CWxReportList* CWxRoutingPresetDialog::ListWindow(int id) const {
  switch (id) {
    case IDC_RTPRE_PRESETS:
      return m_presets;
    case IDC_RTPRE_SETS:
      return m_sets;
    case IDC_RTPRE_OUTPUTS:
      return m_outputs;
    default:
      return nullptr;
  }
}

IReportList* CWxRoutingPresetDialog::GetList(int id) {
  CWxReportList* list = ListWindow(id);
  return list ? &list->Face() : nullptr;
}

void CWxRoutingPresetDialog::ClearUnits() {
  m_units->Clear();
}

void CWxRoutingPresetDialog::AddUnit(const std::string& text) {
  m_units->Append(wxString::FromUTF8(text.data(), text.size()));
}

void CWxRoutingPresetDialog::SelectUnit(int index) {
  m_units->SetSelection(index < 0 || index >= static_cast<int>(m_units->GetCount()) ? wxNOT_FOUND : index);
}

int CWxRoutingPresetDialog::GetSelectedUnit() const {
  const int selected = m_units->GetSelection();
  return selected == wxNOT_FOUND ? -1 : selected;
}

int CWxRoutingPresetDialog::GetUnitCount() const {
  return static_cast<int>(m_units->GetCount());
}

void CWxRoutingPresetDialog::SetOutputHeader(int column, const std::string& text, int image) {
  if (column < 0 || column >= m_outputs->GetColumnCount()) return;
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE | wxLIST_MASK_FORMAT);
  item.SetText(wxString::FromUTF8(text.data(), text.size()));
  item.SetImage(image >= 0 && image <= 2 ? image : -1);
  item.SetAlign(wxLIST_FORMAT_LEFT);
  m_outputs->SetColumn(column, item);
}

void ShowRoutingPresets(wxWindow* parent, CInventoryMaster* inventory, SRoutingPresetEnv env) {
  CWxRoutingPresetDialog dialog(parent, inventory, std::move(env));
  dialog.ShowModal();
}
