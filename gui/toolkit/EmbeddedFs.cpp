// The index of the files compiled into the library.

#include "gui/toolkit/EmbeddedFs.h"

#include "gui/toolkit/EmbeddedData.h"

// Turns the flat table of compiled-in files into a map searched by path. The constructor runs
// once, from Get, and stores every key normalised; Find normalises its argument the same way, so
// both spellings meet, and Open adds the rule that a directory is not a file. Entries point
// straight at the embedded bytes.
const EmbeddedFs& EmbeddedFs::Get() {
  static const EmbeddedFs index;  // thread-safe initialisation of a local static
  return index;
}

std::string EmbeddedFs::NormalisePath(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string out;
  out.reserve(path.size());
  for (char c : path)
    if (c != '/' || out.empty() || out.back() != '/') out += c;
  return out;
}

EmbeddedFs::EmbeddedFs() {
  m_entries[""] = SEntry{"", true, nullptr, 0};
  for (unsigned i = 0; i < kEmbeddedDataCount; ++i) {
    const SEmbeddedData& file = kEmbeddedData[i];
    const std::string path = NormalisePath(file.path);
    // Every directory on the way is an entry too.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string dir = path.substr(0, slash);
      // Files that share a directory reach this line again with the same key; try_emplace then
      // keeps the first entry.
      m_entries.try_emplace(dir, SEntry{dir, true, nullptr, 0});
    }
    m_entries[path] = SEntry{path, false, file.data, file.size};
  }
}

const EmbeddedFs::SEntry* EmbeddedFs::Find(std::string_view path) const {
  auto it = m_entries.find(NormalisePath(path));
  return it == m_entries.end() ? nullptr : &it->second;
}

const EmbeddedFs::SEntry* EmbeddedFs::Open(std::string_view path) const {
  const SEntry* entry = Find(path);
  return entry && !entry->directory ? entry : nullptr;
}
