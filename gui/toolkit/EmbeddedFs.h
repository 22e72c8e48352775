#pragma once

// The read-only index of the files compiled into the library: a root directory, the directory
// "res" and the skin's images under it. Built once per process on first use (safe against
// concurrent first calls). Paths are normalised: leading and trailing slashes go, and every run
// of slashes inside becomes one, so "/res//gain_knob_grey.bmp/" finds "res/gain_knob_grey.bmp".

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class EmbeddedFs {
 public:
  struct SEntry {
    std::string name;  // the full path ("" for the root)
    bool directory = false;
    const unsigned char* data = nullptr;  // a file's bytes inside the library
    std::size_t size = 0;
  };

  static const EmbeddedFs& Get();
  static std::string NormalisePath(std::string_view path);

  // The file at path, or null when the path is not in the index or names a directory.
  const SEntry* Open(std::string_view path) const;
  // Any entry (file or directory) at path, or null.
  const SEntry* Find(std::string_view path) const;

 private:
  EmbeddedFs();
  std::map<std::string, SEntry, std::less<>> m_entries;
};
