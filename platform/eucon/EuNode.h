#pragma once

// Wrapper of a EuCon node: the object under which processors are registered and through which
// meter values reach the surfaces. A derived class overrides OnNodeCallback, which the client
// library calls on a thread of its own.

#include <atomic>

#include "platform/eucon/EuConApi.h"

class EuProcessor;

class EuNode {
 public:
  // Creates the client library's node with the node callback; CreateStatus() tells how that went.
  EuNode();
  virtual ~EuNode();
  EuNode(const EuNode&) = delete;
  EuNode& operator=(const EuNode&) = delete;

  EuHandle Handle() const { return m_handle; }
  int CreateStatus() const { return m_createStatus; }

  int Freeze();
  int Thaw();
  int Refresh();
  bool IsFrozen();
  int SyncNode();
  int SetPersistenceID(const char* id);
  int RegisterProcessor(EuProcessor& processor);
  int UnregisterProcessor(EuProcessor& processor);
  // Opens a meter batch; the staging buffers stay valid until UnlockMeterBatch.
  int LockMeterBatch(EuMeterStaging** staging);
  int UnlockMeterBatch();
  int SetAttribute(int key, int value, int option = 0);
  int SetAttribute(int key, const char* text);

 protected:
  // Called by the client library on its own thread; the default ignores every event.
  virtual void OnNodeCallback(int event, const void* firstList, unsigned firstCount, const void* secondList,
                              unsigned secondCount);
  // Destroys the client library's node; no callback runs after it returns. A derived class calls it
  // first in its destructor, so that no callback reaches it while its members go.
  void ReleaseHandle();

 private:
  static void Trampoline(void* user, int event, const void* first, unsigned firstCount, const void* second,
                         unsigned secondCount);
  EuHandle m_handle = nullptr;
  int m_createStatus = 0;
};
