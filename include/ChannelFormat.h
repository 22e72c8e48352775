#pragma once

// The records of a channel and of a group format, shared by the tables of every deliverable and by
// the monitor profile's group model.
//
// A channel code is the channel type shifted left by 8 bits, or'ed with the channel's index among
// the channels of that type in its format. One code can carry two names, so a channel's names
// always come from the layout of its format, never from the code alone.

#include <string>

struct ChannelDef {
  int code;
  std::wstring longName;
  std::wstring shortName;
};

struct GroupFormatDef {
  int id;  // groupFormatId: upper nibble the family, lower nibble the variant
  std::wstring name;
  int channelCount;          // entries in layout
  const ChannelDef* layout;  // in channel order; null for Multi
};
