#pragma once

// The files compiled into the library (gui/res, turned into byte arrays by the build): each with
// its path and its bytes. Read through EmbeddedFs.

#include <cstddef>

struct SEmbeddedData {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};

extern const SEmbeddedData kEmbeddedData[];
extern const unsigned kEmbeddedDataCount;
