#pragma once

// What a network unit's link uses of the unit's Thunderbolt device: the device's reliable stream
// (the command connection) and its meter datagrams. The Thunderbolt device implements it; a
// link holds it by weak reference, since the device goes away when the unit is unplugged.

#include <functional>
#include <memory>
#include <vector>

// Receiver of payloads: stream bytes, or datagrams. Called on the UI thread.
using TThunderboltCallback = std::function<void(const std::vector<char>&)>;
using TThunderboltCallbackPtr = std::shared_ptr<TThunderboltCallback>;

class IThunderboltLink {
 public:
  // Replace the receiver of stream bytes, or of meter datagrams; null removes it.
  virtual void SetStreamCallback(TThunderboltCallbackPtr callback) = 0;
  virtual void SetMeterCallback(TThunderboltCallbackPtr callback) = 0;
  virtual const TThunderboltCallbackPtr& GetStreamCallback() const = 0;
  virtual const TThunderboltCallbackPtr& GetMeterCallback() const = 0;
  virtual bool OpenChannel() = 0;
  virtual bool CloseChannel() = 0;
  // The byte count taken when the whole of data was sent, else 0.
  virtual unsigned Send(const char* data, unsigned length) = 0;

 protected:
  ~IThunderboltLink() = default;
};
