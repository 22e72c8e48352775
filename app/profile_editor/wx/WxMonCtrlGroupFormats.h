#pragma once

// The group-formats page's window: the format tree on the left, the channel list with the move
// buttons and the note on the right. It binds itself to the page for its lifetime, and runs the
// "Create group format" dialog for it.

#include <wx/dialog.h>
#include <wx/panel.h>

#include <memory>

#include "app/profile_editor/MonCtrlGroupFormats.h"

class CWxDialogUi;
class CWxReportList;
class CWxTreeCtrl;
class wxButton;
class wxFocusEvent;
class wxStaticText;

class CWxMonCtrlGroupFormats final : public wxPanel, public IGroupFormatsWindow {
 public:
  CWxMonCtrlGroupFormats(wxWindow* parent, CMonCtrlGroupFormats& page);
  ~CWxMonCtrlGroupFormats() override;

  ITreeCtrl* GetTree() override;
  IReportList* GetChannelList() override;
  void EnableControl(int id, bool enable) override;
  void SetNote(const std::string& text) override;
  bool RunFormatGenerator(IKvGroups* groups, int* formatId, std::wstring* name) override;

  CMonCtrlGroupFormats& Page() { return m_page; }
  CWxTreeCtrl* TreeWindow() const { return m_tree; }
  CWxReportList* ChannelWindow() const { return m_channels; }
  wxStaticText* NoteWindow() const { return m_note; }

 private:
  CMonCtrlGroupFormats& m_page;
  std::unique_ptr<CWxDialogUi> m_ui;
  CWxTreeCtrl* m_tree = nullptr;
  CWxReportList* m_channels = nullptr;
  wxButton* m_up = nullptr;
  wxButton* m_down = nullptr;
  wxStaticText* m_note = nullptr;
};

// The "Create group format" dialog's window.
class CWxGrpFrmtGen final : public wxDialog, public IGrpFrmtGenWindow {
 public:
  CWxGrpFrmtGen(wxWindow* parent, IKvGroups* groups, int* formatId, std::wstring* name);
  ~CWxGrpFrmtGen() override;

  bool IsChecked(int id) const override;
  std::string GetText(int id) const override;
  void SetText(int id, const std::string& text) override;
  void EnableOk(bool enable) override;

  CGrpFrmtGen& Rules() { return m_rules; }

 private:
  void OnEditKillFocus(wxFocusEvent& event);
  void OnCountText(wxCommandEvent& event);

  CGrpFrmtGen m_rules;
};

// Runs the "Create group format" dialog modally; true when it ended with OK (see IGroupFormatsWindow).
bool RunFormatGenerator(wxWindow* parent, IKvGroups* groups, int* formatId, std::wstring* name);
