// Wrapper of a EuCon node.

#include "platform/eucon/EuNode.h"

#include "platform/eucon/EuConBinding.h"
#include "platform/eucon/EuProcessor.h"

// Hands the library the static Trampoline with this as its user pointer, so the object must stay
// at one address while the node exists. A constructor returns nothing, so the result is kept for
// CreateStatus().
EuNode::EuNode() {
  m_createStatus = eusdk::EuNodeCreate(&EuNode::Trampoline, this, &m_handle);
}

// The derived part is already gone here, and a callback would no longer reach its override; hence
// the earlier release in derived destructors.
EuNode::~EuNode() {
  ReleaseHandle();
}

// Clearing the handle makes a second call do nothing, so a derived destructor and the base one can
// both call this.
void EuNode::ReleaseHandle() {
  if (!m_handle) return;
  eusdk::EuNodeDestroy(m_handle);
  m_handle = nullptr;
}

// The cast matches the EuNode pointer given at creation; the virtual call then picks the derived
// override.
void EuNode::Trampoline(void* user, int event, const void* first, unsigned firstCount, const void* second,
                        unsigned secondCount) {
  static_cast<EuNode*>(user)->OnNodeCallback(event, first, firstCount, second, secondCount);
}

void EuNode::OnNodeCallback(int, const void*, unsigned, const void*, unsigned) {}

int EuNode::Freeze() {
  return eusdk::EuNodeFreeze(m_handle);
}
int EuNode::Thaw() {
  return eusdk::EuNodeThaw(m_handle);
}
int EuNode::Refresh() {
  return eusdk::EuNodeRefresh(m_handle);
}
bool EuNode::IsFrozen() {
  return eusdk::EuNodeNodeIsFrozen(m_handle) != 0;
}
int EuNode::SyncNode() {
  return eusdk::EuNodeSyncNode(m_handle);
}
int EuNode::SetPersistenceID(const char* id) {
  return eusdk::EuNodeSetPersistenceID(m_handle, id);
}
// Only the raw handle is passed on; this object keeps no reference to the processor and does not
// extend its life.
int EuNode::RegisterProcessor(EuProcessor& processor) {
  return eusdk::EuNodeRegisterProcessor(m_handle, processor.Handle());
}
int EuNode::UnregisterProcessor(EuProcessor& processor) {
  return eusdk::EuNodeUnregisterProcessor(m_handle, processor.Handle());
}
int EuNode::LockMeterBatch(EuMeterStaging** staging) {
  return eusdk::EuNodeBatchedMeterLockAndGetStagingBuffers(m_handle, staging);
}
int EuNode::UnlockMeterBatch() {
  return eusdk::EuNodeBatchedMeterUnlock(m_handle);
}
int EuNode::SetAttribute(int key, int value, int option) {
  return eusdk::EuCommonSetAttributeInt32Int32(m_handle, key, value, option);
}
int EuNode::SetAttribute(int key, const char* text) {
  return eusdk::EuCommonSetAttributeInt32String(m_handle, key, text);
}
