#pragma once

// The library's two mappers: mode 0 the preamp remote, mode 1 the encoder controller.

#include "midi/MidiMain.h"

MidiMapperFactory MidiMappers();
