#pragma once

// The "Bass Management Preset" dialog in wx: the satellites' low-pass and high-pass filters and
// the subwoofers' low-pass filter (type, slope, frequency each), the subwoofer gain box, OK and
// Cancel. OK writes the preset through the dialog's rules.

#include <wx/dialog.h>

#include <map>
#include <memory>
#include <vector>

#include "app/profile_editor/BassMngtPreset.h"

class CWxDialogUi;
class wxChoice;

class CWxBassMngtPreset final : public wxDialog, public IBassPresetWindow {
 public:
  CWxBassMngtPreset(wxWindow* parent, IKvProfMan* profileManager, int groupId);
  ~CWxBassMngtPreset() override;

  BassMngtPreset& Rules() { return m_rules; }

  // ---- IBassPresetWindow ----
  void ListReset(int id) override;
  void ListAdd(int id, const std::string& text, u64 data) override;
  void ListSelect(int id, int index) override;
  int ListGetSelection(int id) const override;
  int ListGetCount(int id) const override;
  u64 ListGetData(int id, int index) const override;
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void EnableControl(int id, bool enable) override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) const override;
  void FocusDialog() override;

 private:
  wxChoice* Choice(int id) const;
  BassMngtPreset m_rules;
  std::unique_ptr<CWxDialogUi> m_ui;
  std::map<int, std::vector<u64>> m_data;
};

// Runs the preset for the output set of that group id modally (parent may be null).
void RunBassMngtPreset(wxWindow* parent, IKvProfMan* profileManager, int groupId);
