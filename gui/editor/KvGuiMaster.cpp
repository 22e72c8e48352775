/*
 * Keeps at most one editor for the host: opening creates it, the periodic and scroll calls are
 * passed on to it or do nothing while there is none, and closing destroys it.
 */
#include "gui/editor/KvGuiMaster.h"

#include "gui/editor/VstEditor.h"

CKvGuiMaster::CKvGuiMaster() = default;

CKvGuiMaster::~CKvGuiMaster() {
  Close();
}

bool CKvGuiMaster::Open(IKvInvent* inventory, IKvProfMan* profiles, void* parent, IGuiCont* host,
                        const SGuiSettings* settings) {
  // The settings are read right away: a null record fails like the other pointers.
  if (!inventory || !parent || !host || !profiles || !settings) return false;
  // Opening again succeeds, keeps the running editor and ignores the new arguments.
  if (m_editor) return true;
  m_editor = std::make_unique<CVstEditor>(host, inventory, profiles, *settings);
  m_editor->open(parent);
  return true;
}

bool CKvGuiMaster::Close() {
  // Emptying m_editor first makes IsOpen false while the editor's destructor runs.
  std::unique_ptr<CVstEditor> editor = std::move(m_editor);
  editor.reset();
  return true;
}

void CKvGuiMaster::Idle() {
  if (m_editor) m_editor->Idle();
}

void CKvGuiMaster::Update() {
  if (m_editor) m_editor->UpdateViews();
}

ILOParams* CKvGuiMaster::GetLOParams() {
  return m_editor ? static_cast<ILOParams*>(m_editor.get()) : nullptr;
}

void CKvGuiMaster::SetSize(int x, int y) {
  if (m_editor) m_editor->SetSize(x, y);
}
