#pragma once

// What the editor's converter and configuration sections share: a narrow background panel at the
// section's left edge with a collapse button that writes the section's view state, collapsing
// the section to the button's height (hiding every member from the content start on) and
// expanding it again whenever that state changes; the rebuild posted to run after the current
// event; and the guard for an editor that lets go while such a rebuild waits. UI thread only.

#include <initializer_list>
#include <string>

#include "ILOParams.h"
#include "KvTypes.h"
#include "gui/editor/EditorSection.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/PostedRebuild.h"

class IKvParams;

class CCollapsibleSection : public CEditorSection, public CControlListener, public ILOParCallback {
 public:
  static constexpr double kPanelWidth = 42;
  static constexpr double kCollapsedHeight = 26;

  // viewState: the section's view-state id (and the collapse button's tag once found);
  // relayoutLevel: the level the editor relays out from after a collapse or expansion;
  // wantsFocus: whether the button takes the keyboard focus.
  CCollapsibleSection(CFrame* frame, CVstEditor* editor, unsigned viewState, int relayoutLevel,
                      const char* title, const char* tooltipTitle, bool wantsFocus);
  ~CCollapsibleSection() override;

  // The editor's release while a rebuild is still posted: the section empties itself now, while
  // the editor and its frame still exist, and the posted rebuild does nothing.
  void forget() override;

  virtual bool Clear() = 0;
  void SetCollapsed(bool collapse, bool flag);
  // The section's own rectangle.
  bool GetSize(CRect& rect) override;

  // The collapse button writes the section's view state.
  void valueChanged(CControl* control) override;
  // Follows the section's view state.
  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override;

  CKvButton* GetCollapseButton() const { return m_button; }
  CKvBack* GetPanel() const { return m_panel; }
  bool IsRebuildPending() const { return m_rebuild.IsPending(); }

 protected:
  // Creates the panel and the button when missing and gives the button the current state, its
  // text style and title; the members are emptied and start again with the two. Returns the
  // view state's index.
  unsigned BeginBuild();
  // Shows the section, collapses it by its state and registers for the state's changes.
  void EndBuild(unsigned stateIndex);
  // The first and last steps of emptying the section: focus, registration and members; then
  // panel, button and size (the frame is resized when the size changed).
  void BeginClear();
  void EndClear();
  // The unit columns side by side from the panel's right edge; the section reaches the largest
  // right and bottom edge, the panel its height.
  void ArrangeColumns(bool flag);
  // Whether the section has something to collapse (the state is followed only then).
  virtual bool HasContent() const { return true; }
  // The unit's parameter set, null without one. When the change (not a state change) is of a
  // row whose id is one of ids, the section's rebuild is posted to run after the current event:
  // never inside the callback of a control that the rebuild may release.
  IKvParams* RebuildOnRows(CUnitMan* unit, bool stateChanged, unsigned row, std::initializer_list<u32> ids);
  // The rebuild that RebuildOnRows posts.
  virtual void Rebuild() = 0;

  CKvBack* m_panel = nullptr;
  CKvButton* m_button = nullptr;
  unsigned m_contentStart = 0;
  unsigned m_stateHandle = 0;
  CPostedRebuild m_rebuild;
  bool m_released = false;

 private:
  unsigned m_viewState;
  int m_relayoutLevel;
  const char* m_title;
  const char* m_tooltipTitle;
  bool m_wantsFocus;
};
