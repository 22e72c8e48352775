#pragma once

// The discovery protocol of the network units: the request, the parsing of an answer, and the
// address-setting line that gives an unconnected unit new network settings. Every unit on the LAN
// reads these broadcasts, and answers come from anyone on the LAN, so both directions are checked
// here before anything else sees them.

#include <optional>
#include <string>
#include <string_view>

#include "DevInfo.h"

// "?edev\r", sent as one UDP broadcast to kUnitPort from every adapter.
extern const std::string kEdevRequest;

constexpr unsigned short kUnitPort = 10002;       // units listen for requests here
constexpr unsigned short kDiscoveryPort = 10004;  // units answer to this port

// Parses one answer datagram. It must be, whole and nothing else:
//   ("!" or ":") "edev,0," mode "," id "," 'name' "," 'type' "," aux "," 'serial' CR
// mode one digit, id one or two digits, aux one to three digits; name and serial 0..16 bytes and
// type 0..6 bytes, none of them a quote. Texts decode from UTF-8 (an invalid sequence becomes
// U+FFFD). An answer whose texts hold a control character (below 0x20) is refused: no unit sends
// one, and they would carry line breaks into the line-based files that store names.
// The result has empty ip and tb, no link, and is neither connected nor stale.
std::optional<SDevInfo> ParseEdevReply(std::string_view bytes);

// The address-setting line:
//   "%eip,'" serial "'," dhcp ",'" address "','" mask "','" gateway "'," flag CR
// in UTF-8, dhcp and flag "1" or "0". Empty when it cannot be sent safely: a field holds a quote,
// a comma, CR or LF (or cannot be encoded), or the serial is not a non-empty run of letters, digits
// and "-". Every unit on the LAN parses this line.
std::optional<std::string> BuildIpSettingsLine(const std::wstring& serial, bool dhcp,
                                               const std::wstring& address, const std::wstring& mask,
                                               const std::wstring& gateway, bool flag);

// Sends the address-setting line from every adapter (also those without an address) to the units'
// port. False when the line was refused or no adapter could send it.
bool BroadcastIpSettings(std::wstring serial, bool dhcp, std::wstring address, std::wstring mask,
                         std::wstring gateway, bool flag);
