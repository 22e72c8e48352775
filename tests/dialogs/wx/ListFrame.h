#pragma once

// The window of the report list's window tests: a frame of 520 x 260 pixels at (40, 40) that
// one report list fills.

#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/dialogs/wx/WxReportList.h"

namespace report_list_test {

// The list; the frame, not yet shown, into *frame.
inline CWxReportList* ListInFrame(const char* title, int id, wxFrame** frame) {
  *frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(40, 40), wxSize(520, 260));
  auto* list = new CWxReportList(*frame, id, false);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list, 1, wxEXPAND);
  (*frame)->SetSizer(sizer);
  return list;
}

}  // namespace report_list_test
