/*
 * Sizes a popup to a title and a text and draws the title in bold above the text. showAt stores
 * and measures the strings, and onPaint lays them out again from the stored copies, so margin, gap
 * and fonts have to agree in both.
 */
#include "WxTooltipWindow.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace VSTGUI {

namespace {
constexpr int kMargin = 4;
}

CWxTooltipWindow::CWxTooltipWindow(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
  SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
  Bind(wxEVT_PAINT, &CWxTooltipWindow::onPaint, this);
}

void CWxTooltipWindow::showAt(const wxPoint& screenPos, const std::string& newTitle,
                              const std::string& newText) {
  title = wxString::FromUTF8(newTitle);
  text = wxString::FromUTF8(newText);
  wxClientDC dc(this);
  wxFont bold = GetFont();
  bold.MakeBold();
  wxCoord w = 0, h = 0, tw = 0, th = 0;
  if (!title.empty()) {
    dc.SetFont(bold);
    dc.GetMultiLineTextExtent(title, &tw, &th);
    w = tw, h = th;
  }
  if (!text.empty()) {
    dc.SetFont(GetFont());
    dc.GetMultiLineTextExtent(text, &tw, &th);
    w = std::max(w, tw);
    // A title 80 by 16 over a text 120 by 30 gives w = 120 and h = 16 + 30 + 2 = 48, a window of
    // 128 by 56.
    h += th + (title.empty() ? 0 : 2);
  }
  SetSize(wxRect(screenPos, wxSize(w + 2 * kMargin, h + 2 * kMargin)));
  Show();
  // A popup already on screen needs this to show its new strings.
  Refresh();
}

void CWxTooltipWindow::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetTextForeground(GetForegroundColour());
  int y = kMargin;
  if (!title.empty()) {
    wxFont bold = GetFont();
    bold.MakeBold();
    dc.SetFont(bold);
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(title, &w, &h);
    dc.DrawText(title, kMargin, y);
    y += h + 2;
  }
  if (!text.empty()) {
    dc.SetFont(GetFont());
    dc.DrawText(text, kMargin, y);
  }
}

}  // namespace VSTGUI
