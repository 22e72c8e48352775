#pragma once

// The editor as the matrix views' host: the unit's parameters through the editor's lookup, the
// editor's skin and the matrix size of its settings.

#include "gui/editor/UnitMan.h"
#include "gui/editor/VstEditor.h"
#include "gui/matrix/MatHost.h"

class CMatEditorHost : public IMatHost {
 public:
  explicit CMatEditorHost(CVstEditor* editor) : m_editor(editor) {}
  IKvParams* FindUnitParams(CUnitMan* unit) override {
    return m_editor ? m_editor->FindUnitParams(unit) : nullptr;
  }
  CKvBitmaps* GetSkin() override { return m_editor; }
  IPpmCntl* GetPpmCntl(CUnitMan* unit) override { return FindUnitParams(unit) ? unit->ppmCntl : nullptr; }
  SMeterEntry* GetMeterTable(CUnitMan* unit, int bank) override {
    if (!FindUnitParams(unit)) return nullptr;
    return bank == 0 ? unit->meterA.data() : unit->meterB.data();
  }
  bool IsUnitOnline(CUnitMan* unit) override { return FindUnitParams(unit) && unit->IsOnline(); }
  void UpdateFrameSize(bool force) override {
    if (m_editor) m_editor->UpdateFrameSize(force);
  }
  int GetMatrixSetting() override {
    SGuiSettings settings;
    return m_editor && m_editor->GetOptions(&settings) ? settings.maxMatrixSize : 32;
  }

 private:
  CVstEditor* m_editor;
};
