#pragma once

// The editor's "Connections Section": a column per unit with a routing matrix, each a unit header
// above the unit's matrix overview (which carries its detail pane), beside a narrow panel with the
// section's collapse button. The collapse state is the editor's view state 3.

#include <vector>

#include "ILOParams.h"
#include "gui/editor/EditorSection.h"
#include "gui/matrix/MatEditorHost.h"
#include "gui/matrix/MatGen.h"
#include "platform/view/ControlListener.h"

class CHeader;
class CKvBack;
class CKvButton;

class CMatView : public CEditorSection, public CControlListener, public ILOParCallback, public IMatSection {
 public:
  static constexpr unsigned kViewState = 3;
  static constexpr CCoord kCollapsedHeight = 26;

  CMatView(CFrame* frame, CVstEditor* editor);
  ~CMatView() override;

  void Build() override;
  bool Clear();
  void SetCollapsed(bool collapse, bool arrangeArgument);
  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  void valueChanged(CControl* control) override;
  tKvResult OnLOParChanged(int event, unsigned index, float value, const std::wstring* text) override;
  tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                         const std::wstring* text) override;
  void OnPpmData(CUnitMan* unit) override;
  void Update() override;
  void ArrangeSection() override { Arrange(true); }

  unsigned GetColumnCount() const { return unsigned(m_gens.size()); }
  CMatGen* GetOverview(unsigned i) const { return i < m_gens.size() ? m_gens[i] : nullptr; }
  CHeader* GetHeader(unsigned i) const { return i < m_headers.size() ? m_headers[i] : nullptr; }
  CKvButton* GetCollapseButton() const { return m_button; }
  CKvBack* GetPanel() const { return m_panel; }

 private:
  CMatEditorHost m_host;
  std::vector<CHeader*> m_headers;
  std::vector<CMatGen*> m_gens;
  SharedPointer<CKvBack> m_panel;
  SharedPointer<CKvButton> m_button;
  unsigned m_callback = 0;
};
