#pragma once

// One encoder of the encoder controller: bound to a parameter row of one unit (and, for the gain,
// to a hold row and an indicator row), it turns encoder turns and pushes into writes, lets a long
// push switch the hold row on and the next push switch it off, and computes the value text of its
// display cell and the value of its LED ring. It keeps no value of its own: after a write it waits
// for the unit's change report, which the mapper turns into a refresh. UI thread only.

#include <string>
#include <vector>

#include "IKvParams.h"
#include "KvTypes.h"

class CC4MidiMapper;

struct SC4Binding {
  bool enabled = false;
  unsigned row = 0;  // the parameter set's row count stands for no row
  std::wstring text;
  int style = 0;  // LED ring: 0 dark, 1 the position, 2 the position plus 32
};

struct SC4Indicator {
  bool enabled = false;
  unsigned row = 0;
};

struct SC4CellConfig {
  bool valid = false;
  int cell = 0;
  IKvParams* params = nullptr;
  std::wstring valueText;
  SC4Binding main, hold;
  SC4Indicator indicator;
};

class CC4KnobCell {
 public:
  static constexpr int kHoldTicks = 3;

  CC4KnobCell(CC4MidiMapper* mapper, int index) : m_mapper(mapper), m_index(index) {}
  virtual ~CC4KnobCell() = default;

  HRESULT SetConfig(const SC4CellConfig* config);
  HRESULT GetConfig(SC4CellConfig* out) const;
  // push 0: a turn with the controller's value; push 1: a press (velocity above 64) or release.
  HRESULT OnEncoder(int push, int value);
  HRESULT OnTick();
  HRESULT Refresh(bool force, bool writeDisplay);

  const SC4CellConfig& Config() const { return m_config; }
  int PushState() const { return m_pushState; }
  int LastLed() const { return m_lastLed; }
  const std::vector<unsigned>& Available() const { return m_available; }

 private:
  bool Usable(unsigned row) const;
  void Write(unsigned row, float value) const;

  CC4MidiMapper* m_mapper;
  int m_index;
  SC4CellConfig m_config;
  int m_pushState = 0;  // 0 idle, 1 pressed, 2 hold on, 3 pressed while the hold is on
  int m_ticks = 0;
  std::vector<unsigned> m_available;
  int m_lastLed = 0;
};
