#pragma once

// What the hardware remote and the desktop controller's front panel have in common: the rows of
// their units they read and write, the key action that turns a key of either into a write of the
// assigned monitor parameter, and the encoder step.

#include "IKvGulmoConfig.h"
#include "IKvParCallback.h"
#include "IKvParams.h"
#include "KvTypes.h"

// Rows of a remote's or a front panel's parameter set (ids of the network units' table).
enum : u32 {
  RP_MASTER = 0x1000088,        // 1 = the program controls the keys and LEDs
  RP_REMOTE = 0x1000089,        // read only: the panel is in its remote mode
  RP_SWITCH_MODE = 0x200000,    // per key: the key's mode in the unit
  RP_SWITCH_VALUE = 0x200008,   // per key: writing it sends the key mode with both values
  RP_SWITCH_STATE = 0x200010,   // per key: pressed above 0.5
  RP_SWITCH_LED = 0x200018,     // per key: the key's LED
  RP_LED_COLOUR = 0x20001A,     // per LED: 0xRRGGBB
  RP_SWITCH_COLOUR = 0x20001B,  // per key: 0xRRGGBB
  RP_RING_LED = 0x200020,       // per LED: state 0..3
  RP_ROTARY_COUNT = 0x200028,   // running encoder count, 16 bits
  RP_FRONT_PPM = 0x200030,      // meter channel of a side of the front meter
};

// The value of a row of a unit; false when the unit lacks the row or cannot read it.
bool ReadUnitRow(IKvParams* unit, u32 paramId, u32 key, float* value);
// An ordinary write to a row of a unit; a row the unit lacks is skipped (result 12).
tKvResult WriteUnitRow(IKvParams* unit, u32 paramId, u32 key, float value, bool localOnly = false,
                       bool force = false);

// A key press (pressed) or release of a key assigned to a monitor parameter: Latch toggles on a
// press and, when held longer than its hold time after switching on, switches off at the
// release; Raw follows the key; every other mode toggles on a press. `pressTime` is the key's
// tick of the press that last switched a Latch on; `now` the loop's millisecond tick.
void RunKeyAction(IKvParams* monitorParams, const SKeyAssign& assignment, bool pressed, bool wasDown,
                  u64* pressTime, u64 now);

// The encoder turned by `delta` counts: the assigned level moves 0.5 per count from its value
// rounded to the nearest 0.5, within its soft limits. A step the monitor processing refuses
// changes nothing.
void RunEncoderStep(IKvParams* monitorParams, const SKeyAssign& assignment, int delta);

// A reading of "Rotary Count" as the 16-bit count.
u16 RotaryCount(float value);
// The counts turned since the last reading, signed across the count's wrap; `last` becomes this
// reading.
int TakeRotaryDelta(u16* last, float value);

// The value of an assignment's monitor parameter; 0 when unassigned or unreadable.
float AssignedValue(IKvParams* monitorParams, const SKeyAssign& assignment);

// A client's hold on the parameter set of its remote or panel: the set, and the client's
// registration as its observer.
class CUnitBinding {
 public:
  explicit CUnitBinding(IKvParCallback* observer) : m_observer(observer) {}
  // Unregisters from the bound set.
  ~CUnitBinding();
  CUnitBinding(const CUnitBinding&) = delete;
  CUnitBinding& operator=(const CUnitBinding&) = delete;

  IKvParams* Unit() const { return m_unit; }
  // Takes `unit` (null: none) as the bound set. A registration with another set is forgotten
  // without calling that set: a unit that was removed took its set with it, and a unit that
  // comes back brings a new set that needs a registration of its own.
  void Bind(IKvParams* unit);
  // Registers the observer with the bound set unless it is registered already.
  void Register();
  // Unregisters, gives the unit its keys and LEDs back ("Master" 0) and lets the set go.
  void Release();

 private:
  IKvParCallback* m_observer;
  IKvParams* m_unit = nullptr;
  IKvParams* m_registeredWith = nullptr;
  u32 m_handle = 0;
};
