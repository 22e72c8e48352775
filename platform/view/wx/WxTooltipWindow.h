#pragma once

// The tooltip of a frame in a wx window: a small popup with a bold title line and the text,
// shown below the view it describes. It never takes the focus or the mouse.

#include <wx/popupwin.h>

#include <string>

namespace VSTGUI {

class CWxTooltipWindow : public wxPopupWindow {
 public:
  explicit CWxTooltipWindow(wxWindow* parent);

  // Shows title and text with the top-left corner at the screen point.
  void showAt(const wxPoint& screenPos, const std::string& title, const std::string& text);

 private:
  void onPaint(wxPaintEvent& event);

  wxString title;
  wxString text;
};

}  // namespace VSTGUI
