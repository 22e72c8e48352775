#pragma once

// The GUI library's master: opens the editor in a window of the host, forwards the host's
// periodic calls to it, hands out its view-state store and closes it again. UI thread only.

#include <memory>

#include "GuiMaster.h"

class CVstEditor;

class CKvGuiMaster final : public CGuiMaster {
 public:
  CKvGuiMaster();
  ~CKvGuiMaster() override;

  bool Open(IKvInvent* inventory, IKvProfMan* profiles, void* parent, IGuiCont* host,
            const SGuiSettings* settings) override;
  bool IsOpen() override { return m_editor != nullptr; }
  bool Close() override;
  void Idle() override;
  void Update() override;
  ILOParams* GetLOParams() override;
  void SetSize(int x, int y) override;

  CVstEditor* GetEditor() const { return m_editor.get(); }

 private:
  std::unique_ptr<CVstEditor> m_editor;
};
