#pragma once

#include "KvTypes.h"

#include <functional>
#include <memory>

// The link face of a network unit: the host installs the function that writes to the unit's
// connection, feeds received bytes and meter datagrams in, and ticks it once a second.
class IIpCom {
 public:
  // Holds one level of send buffering until its last copy is destroyed. It must not outlive
  // the link it was made for.
  class ScopedBufferingEnabler {
   public:
    explicit ScopedBufferingEnabler(IIpCom* com) : m_com(com) {}
    ~ScopedBufferingEnabler() {
      if (m_com) m_com->EndBuffering();
    }
    ScopedBufferingEnabler(const ScopedBufferingEnabler&) = delete;
    ScopedBufferingEnabler& operator=(const ScopedBufferingEnabler&) = delete;

   private:
    IIpCom* m_com;
  };

  using SendFunction = std::function<int(char* data, int length)>;

  virtual void SetSendFunction(SendFunction send) = 0;
  virtual void BeginBuffering() = 0;
  virtual void EndBuffering() = 0;
  std::shared_ptr<ScopedBufferingEnabler> MakeScopedBufferingEnabler() {
    auto enabler = std::make_shared<ScopedBufferingEnabler>(this);
    BeginBuffering();
    return enabler;
  }
  virtual HRESULT Send(const char* data, int length) = 0;
  // Bytes consumed: at most one command line per call; 0 for a meter datagram.
  virtual int OnReceive(const char* data, int length, bool isMeter) = 0;
  virtual void Tick() = 0;

 protected:
  ~IIpCom() = default;
};
