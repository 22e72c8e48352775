#pragma once

// Wrapper of a EuCon processor: a group of controls published under a node. The client library
// calls its four hooks (confirm-value, primitive, control, processor) on a thread of its own; the
// defaults do nothing.

#include "platform/eucon/EuConApi.h"

class EuControl;

class EuProcessor {
 public:
  EuProcessor();
  virtual ~EuProcessor();
  EuProcessor(const EuProcessor&) = delete;
  EuProcessor& operator=(const EuProcessor&) = delete;

  EuHandle Handle() const { return m_handle; }
  int CreateStatus() const { return m_createStatus; }

  int AddControl(EuControl& control);
  int RemoveControl(EuControl& control);
  int SetPersistenceID(const char* id);
  int Freeze();
  int Thaw();
  int Refresh();
  int SetAttribute(int key, int value, int option = 0);
  int SetAttribute(int key, const char* text);

 protected:
  virtual int OnConfirmValueCallback(int event, int controlId, int memberId, int primitiveIndex);
  virtual int OnPrimitiveCallback(int event, int arg2, int controlId, int memberId, int primitiveIndex,
                                  EuHandle primitive, unsigned short valueIndex, void* last);
  virtual int OnControlCallback(int event, int controlId, int memberId);
  virtual int OnProcessorCallback(int event);
  // Destroys the client library's processor; the library waits for a hook that is running, and no
  // hook runs after it returns. A derived class calls it first in its destructor.
  void ReleaseHandle();

 private:
  static const EuProcessorHooks kHooks;
  EuHandle m_handle = nullptr;
  int m_createStatus = 0;
};
