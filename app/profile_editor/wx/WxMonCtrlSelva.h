#pragma once

// The desktop-controller page's window: the layer list beside the list of the selected layer's
// controls, whose "Colour" cells show each assigned control's LED colour and open a colour chooser
// when clicked. The page's rules (CMonCtrlSelva) live with the sheet; this window binds its
// controls to them while it exists.

#include <wx/panel.h>

#include <memory>
#include <vector>

#include "app/profile_editor/MonCtrlSelva.h"

class CWxDialogUi;
class CWxReportList;

class CWxMonCtrlSelva final : public wxPanel {
 public:
  // chooser: how a colour is asked for; empty: the colour dialog, with its free-colour part.
  CWxMonCtrlSelva(wxWindow* parent, CMonCtrlSelva& page, ColourChooser chooser = {});
  ~CWxMonCtrlSelva() override;

  CMonCtrlSelva& Page() { return m_page; }
  // The colour swatch over a row's colour cell (made on first use), or null.
  wxWindow* Swatch(int row) const;
  CWxReportList* LayerWindow() const { return m_layers; }
  CWxReportList* SwitchWindow() const { return m_switches; }

 private:
  CMonCtrlSelva& m_page;
  std::weak_ptr<bool> m_pageAlive;
  CWxReportList* m_layers = nullptr;
  CWxReportList* m_switches = nullptr;
  std::unique_ptr<CWxDialogUi> m_ui;
  // One swatch per row, laid over the row's colour cell while the page shows its colour; a click
  // on it is a click on the cell.
  std::vector<wxWindow*> m_swatches;

  void PlaceSwatches();
};
