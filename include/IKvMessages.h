#pragma once

// The hand-over of library work to the UI thread: a library registers a sink with the inventory
// (IKvInvent::RegisterMessageSink); its threads post messages from WM_APP up to the message-support
// window with the sink's pointer in lParam, and the window calls the sink on the UI thread.

#include "KvTypes.h"

// Hand-over messages; every message from WM_APP up is routed by its lParam the same way.
constexpr UINT WM_SINK_EVENT = WM_APP;         // a surface change record, or a port whose input was queued
constexpr UINT WM_SINK_OVERFLOW = WM_APP + 1;  // an input queue overflowed and was cleared
constexpr UINT WM_SINK_FLUSH = WM_APP + 2;     // flush an output queue

class IKvMessages {
 public:
  // A message for this sink, or (WM_TIMER, 0, 0) every 100 ms when the sink asked for ticks. The
  // window ignores the result. What wParam points to belongs to the sink.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IKvMessages() = default;
};
