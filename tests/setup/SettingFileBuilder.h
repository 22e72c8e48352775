#pragma once

// A setting file (.kvs) put together byte by byte, as a studio's file would hold it: for the tests
// of the setting file itself and for those that hand the program a file of units that are not there.

#include <cstring>
#include <string>
#include <vector>

#include "KvTypes.h"
#include "app/inventory/KvStream.h"

namespace setup_test {

// A setting file put together byte by byte, as a studio's file would hold it.
class FileBuilder {
 public:
  FileBuilder& U8(u8 v) {
    bytes.push_back(v);
    return *this;
  }
  FileBuilder& U32(u32 v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
  }
  FileBuilder& F32(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
  // UTF-16LE units of an ASCII text.
  FileBuilder& Units(const std::string& text, bool terminator) {
    for (char c : text) U8(static_cast<u8>(c)).U8(0);
    if (terminator) U8(0).U8(0);
    return *this;
  }
  FileBuilder& Field(const std::string& text) {
    Units(text, false);
    for (std::size_t i = text.size(); i < 64; ++i) U8(0).U8(0);
    return *this;
  }
  FileBuilder& Header(const std::string& name = "Korvan", u32 major = 4, u32 minor = 0) {
    U8(1).U32(static_cast<u32>(4 + 2 * name.size() + 2 + 8 + 16)).Units(name, true).U32(major).U32(minor);
    return U32(5).U32(8).U32(1).U32(6);
  }
  FileBuilder& EuCon(u8 on) { return U8(4).U32(5).U8(on); }
  FileBuilder& Record(u8 type, const std::vector<u8>& payload) {
    U8(type).U32(static_cast<u32>(4 + payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return *this;
  }
  FileBuilder& Port(const std::string& name, const std::string& description, u8 open) {
    return U8(2)
        .U32(static_cast<u32>(9 + 2 * name.size() + 2 * description.size()))
        .Units(name, true)
        .Units(description, true)
        .U8(open);
  }
  // A unit record in the list form with the given rows {id, key, value}.
  struct SDumpRow {
    u32 id, key;
    float value;
    std::string text;
    bool isText = false;
  };
  FileBuilder& Unit(const std::string& serial, u32 unitId, const std::string& name, const std::string& family,
                    const std::string& address, const std::vector<SDumpRow>& rows) {
    u32 d = 4;
    for (auto& r : rows) d += r.isText ? 144 : 20;
    U8(3).U32(668 + d).U32(3).U32(0).U32(0).U32(0).Field(serial).U32(unitId).Field(name).Field("NOPORT");
    Field(family).Field(address).U32(d).U32(static_cast<u32>(rows.size()));
    for (auto& r : rows) {
      U32(r.id).U32(r.key);
      if (r.isText)
        U32(4).U32(128).Field(r.text);
      else
        U32(VT_FLOAT).U32(4).F32(r.value);
    }
    return *this;
  }
  FileBuilder& End() { return U8(255).U32(4); }

  CKvStream* Stream() const {
    auto* s = new CKvStream(static_cast<unsigned>(bytes.size()));
    s->Write(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
    s->Seek(0, 0, nullptr);
    return s;
  }
  std::vector<u8> bytes;
};

}  // namespace setup_test
