#pragma once

// The level-meter control of a network unit, reached through IKvParams::GetPpmCntl.
// The meter operations join this face together with the meter streams.
class IPpmCntl {
 protected:
  ~IPpmCntl() = default;
};
