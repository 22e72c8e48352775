#pragma once

// Firmware files for tests: S3 records as a firmware tool writes them (byte count, 32-bit address,
// data, ones' complement checksum), files of them with a header, and a folder to put them in.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace flash_test {

// One S3 record line that holds `data` at `address`.
inline std::string S3Of(unsigned address, const std::string& data) {
  std::vector<unsigned> bytes;
  bytes.push_back(static_cast<unsigned>(data.size() + 5));
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((address >> shift) & 0xFF);
  for (char c : data) bytes.push_back(static_cast<unsigned char>(c));
  unsigned sum = 0;
  for (unsigned b : bytes) sum += b;
  bytes.push_back(0xFF - (sum & 0xFF));
  std::string line = "S3";
  char hex[4];
  for (unsigned b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line;
}

// One S3 record line of `length` data bytes at `address` (the data counts up from the address's
// low byte).
inline std::string S3(unsigned address, int length = 16) {
  std::string data;
  for (int i = 0; i < length; ++i) data += static_cast<char>((address + static_cast<unsigned>(i)) & 0xFF);
  return S3Of(address, data);
}

// A file: the header (none when type is empty), an S0 line, the records at these addresses, and
// an S7 end line, CR LF throughout.
inline std::string FlashText(const std::string& type, const std::string& release,
                             const std::vector<unsigned>& addresses) {
  std::string text;
  if (!type.empty()) text += ";Type:" + type + ",Release:" + release + "\r\n";
  text += "S00F000068656C6C6F202020202000003C\r\n";
  for (unsigned a : addresses) text += S3(a) + "\r\n";
  text += "S70500000000FA\r\n";
  return text;
}

// `count` addresses from `from` on, 16 bytes apart.
inline std::vector<unsigned> Addresses(unsigned from, unsigned count) {
  std::vector<unsigned> out;
  for (unsigned i = 0; i < count; ++i) out.push_back(from + 16 * i);
  return out;
}

// A folder of its own for one test's files, removed at the end.
class TempFolder {
 public:
  // mkdtemp: a name of its own, never a folder another user's earlier run left.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-flash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path / name;
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::filesystem::path path;
};

}  // namespace flash_test
