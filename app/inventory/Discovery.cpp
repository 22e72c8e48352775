/*
 * Turns a unit's discovery answer into a device record, and builds and broadcasts the line that
 * changes a unit's network settings. Parsing moves a cursor once from left to right and gives up
 * at the first mismatch, so a record is filled only after the whole datagram has matched. In the
 * other direction the texts are checked before they are placed between quotes, and nothing is sent
 * when one is refused.
 */
#include "app/inventory/Discovery.h"

#include <netinet/in.h>

#include "platform/net/NetAdapters.h"
#include "shared/Conversions.h"

const std::string kEdevRequest = "?edev\r";

namespace {

// A small cursor over the answer; every step either consumes what it expects or fails.
struct SCursor {
  std::string_view s;
  std::size_t pos = 0;

  bool Literal(std::string_view text) {
    // A remainder shorter than the text compares unequal, and pos moves only past matched bytes,
    // so it stays within s and substr cannot throw.
    if (s.substr(pos, text.size()) != text) return false;
    pos += text.size();
    return true;
  }
  // minDigits..maxDigits decimal digits.
  bool Number(std::size_t minDigits, std::size_t maxDigits, int* value) {
    // Reading stops at maxDigits: of "1234" with a limit of 3 the 4 stays behind, and the comma
    // expected next fails.
    std::size_t start = pos;
    int v = 0;
    while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9')
      v = v * 10 + (s[pos++] - '0');
    if (pos - start < minDigits) return false;
    *value = v;
    return true;
  }
  // A quoted text of at most maxLen bytes, none of them a quote.
  bool Quoted(std::size_t maxLen, std::string_view* text) {
    if (!Literal("'")) return false;
    std::size_t end = s.find('\'', pos);
    if (end == std::string_view::npos || end - pos > maxLen) return false;
    *text = s.substr(pos, end - pos);
    pos = end + 1;
    return true;
  }
};

// The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as control characters,
// where char is signed.
bool HasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

bool SafeField(const std::wstring& text, std::string* out) {
  for (wchar_t c : text)
    if (c == L'\'' || c == L',' || c == L'\r' || c == L'\n') return false;
  return CConversions::TryWideToUtf8(text, *out);
}

bool SafeSerial(const std::wstring& serial) {
  if (serial.empty()) return false;
  for (wchar_t c : serial) {
    bool ok = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<SDevInfo> ParseEdevReply(std::string_view bytes) {
  SCursor c{bytes};
  int mode = 0, id = 0, aux = 0;
  std::string_view name, type, serial;
  // A failed Literal leaves pos unchanged, so the second marker is tried at the same place.
  bool marker = c.Literal("!") || c.Literal(":");
  if (!marker || !c.Literal("edev,0,") || !c.Number(1, 1, &mode) || !c.Literal(",") || !c.Number(1, 2, &id) ||
      !c.Literal(",") || !c.Quoted(16, &name) || !c.Literal(",") || !c.Quoted(6, &type) || !c.Literal(",") ||
      !c.Number(1, 3, &aux) || !c.Literal(",") || !c.Quoted(16, &serial) || !c.Literal("\r") ||
      c.pos != bytes.size())
    return std::nullopt;
  if (HasControl(name) || HasControl(type) || HasControl(serial)) return std::nullopt;
  SDevInfo dev;
  dev.appMode = mode;
  dev.unitId = id;
  dev.name = CConversions::Utf8ToWideLenient(name);
  dev.typeName = CConversions::Utf8ToWideLenient(type);
  dev.aux = aux;
  dev.serial = CConversions::Utf8ToWideLenient(serial);
  return dev;
}

std::optional<std::string> BuildIpSettingsLine(const std::wstring& serial, bool dhcp,
                                               const std::wstring& address, const std::wstring& mask,
                                               const std::wstring& gateway, bool flag) {
  std::string s, a, m, g;
  if (!SafeSerial(serial) || !SafeField(serial, &s) || !SafeField(address, &a) || !SafeField(mask, &m) ||
      !SafeField(gateway, &g))
    return std::nullopt;
  // Serial AB-12 with dhcp on, empty address fields and flag off gives %eip,'AB-12',1,'','','',0
  // and a CR.
  return "%eip,'" + s + "'," + (dhcp ? "1" : "0") + ",'" + a + "','" + m + "','" + g + "'," +
         (flag ? "1" : "0") + "\r";
}

bool BroadcastIpSettings(std::wstring serial, bool dhcp, std::wstring address, std::wstring mask,
                         std::wstring gateway, bool flag) {
  std::optional<std::string> line = BuildIpSettingsLine(serial, dhcp, address, mask, gateway, flag);
  if (!line) return false;
  // One adapter that could send is enough for true; UDP does not tell whether a unit received the
  // line.
  return SendFromEveryAdapter(*line, htonl(INADDR_BROADCAST), kUnitPort, true) > 0;
}
