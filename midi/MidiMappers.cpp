/*
 * Gives a newly made mapper, owned by the caller, for modes 0 and 1, and a null pointer for other
 * modes.
 */
#include "midi/MidiMappers.h"

#include "midi/C4MidiMapper.h"
#include "midi/PToolsMapper.h"

MidiMapperFactory MidiMappers() {
  return [](int mode) -> std::unique_ptr<IMidiMapper> {
    if (mode == 0) return std::make_unique<CPToolsMapper>();
    if (mode == 1) return std::make_unique<CC4MidiMapper>();
    return nullptr;
  };
}
