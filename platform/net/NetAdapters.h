#pragma once

// The machine's IPv4 adapters and the datagram sends that go out from each of them.
//
// An adapter is an interface that is up and is not the loopback interface; its address is the
// first IPv4 address the system lists for it. Socket errors are errno values.

#include <cstdint>
#include <string>
#include <vector>

struct SNetAdapter {
  std::string name;     // the interface name
  std::uint32_t addr;   // the address in network byte order
  std::string address;  // the address in dotted decimal form
};

// Every adapter in the system's order; empty when the list cannot be read.
std::vector<SNetAdapter> GetIpv4Adapters();

// The four bytes of an IPv4 address (network byte order) as unsigned decimals joined by dots.
std::string IPv4ToString(std::uint32_t addr);

// Sends one datagram from every adapter (a UDP socket with SO_BROADCAST bound to the adapter's
// address and port 0) to destination:port. Adapters whose address is 0.0.0.0 are skipped unless
// includeUnset is true. A step that fails skips that adapter. Returns how many sends succeeded.
int SendFromEveryAdapter(const std::string& payload, std::uint32_t destination, std::uint16_t port,
                         bool includeUnset);
