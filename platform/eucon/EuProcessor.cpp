// Wrapper of a EuCon processor.

#include "platform/eucon/EuProcessor.h"

#include "platform/eucon/EuConBinding.h"
#include "platform/eucon/EuControl.h"

// The entries are positional and must keep the order of the fields in EuProcessorHooks:
// confirm-value, primitive, control, processor. The lambdas capture nothing, so they convert to
// plain function pointers, and the object comes back through user.
const EuProcessorHooks EuProcessor::kHooks = {
    [](void* user, int event, int controlId, int memberId, int primitiveIndex) {
      return static_cast<EuProcessor*>(user)->OnConfirmValueCallback(event, controlId, memberId,
                                                                     primitiveIndex);
    },
    [](void* user, int event, int arg2, int controlId, int memberId, int primitiveIndex, EuHandle primitive,
       unsigned short valueIndex, void* last) {
      // The primitive arrives as a raw handle; an override can wrap it in an EuPrimitive, which
      // does not own it.
      return static_cast<EuProcessor*>(user)->OnPrimitiveCallback(
          event, arg2, controlId, memberId, primitiveIndex, primitive, valueIndex, last);
    },
    [](void* user, int event, int controlId, int memberId) {
      return static_cast<EuProcessor*>(user)->OnControlCallback(event, controlId, memberId);
    },
    [](void* user, int event) { return static_cast<EuProcessor*>(user)->OnProcessorCallback(event); },
};

// The hook table is static, so its address outlives every processor; this becomes the user pointer
// the hooks cast back.
EuProcessor::EuProcessor() {
  m_createStatus = eusdk::EuProcessorCreate(&kHooks, this, &m_handle);
}

EuProcessor::~EuProcessor() {
  ReleaseHandle();
}

// Safe to repeat: the null handle turns the base destructor's call into a no-op after a derived
// destructor has released it.
void EuProcessor::ReleaseHandle() {
  if (!m_handle) return;
  eusdk::EuProcessorDestroy(m_handle);
  m_handle = nullptr;
}

// This default and the three below return 0 for every event, so a derived class overrides just the
// hooks it needs.
int EuProcessor::OnConfirmValueCallback(int, int, int, int) {
  return 0;
}
int EuProcessor::OnPrimitiveCallback(int, int, int, int, int, EuHandle, unsigned short, void*) {
  return 0;
}
int EuProcessor::OnControlCallback(int, int, int) {
  return 0;
}
int EuProcessor::OnProcessorCallback(int) {
  return 0;
}

// Passes the control's handle and stores nothing, so the caller keeps ownership of the control and
// must keep it for RemoveControl.
int EuProcessor::AddControl(EuControl& control) {
  return eusdk::EuProcessorAddControl(m_handle, control.Handle());
}
int EuProcessor::RemoveControl(EuControl& control) {
  return eusdk::EuProcessorRemoveControl(m_handle, control.Handle());
}
int EuProcessor::SetPersistenceID(const char* id) {
  return eusdk::EuProcessorSetPersistenceID(m_handle, id);
}
int EuProcessor::Freeze() {
  return eusdk::EuProcessorFreeze(m_handle);
}
int EuProcessor::Thaw() {
  return eusdk::EuProcessorThaw(m_handle);
}
int EuProcessor::Refresh() {
  return eusdk::EuProcessorRefresh(m_handle);
}
int EuProcessor::SetAttribute(int key, int value, int option) {
  return eusdk::EuCommonSetAttributeInt32Int32(m_handle, key, value, option);
}
int EuProcessor::SetAttribute(int key, const char* text) {
  return eusdk::EuCommonSetAttributeInt32String(m_handle, key, text);
}
