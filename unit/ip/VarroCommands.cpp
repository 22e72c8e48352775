// Unit commands of a network unit: restore defaults, firmware programming steps, identify, boot
// mode, restart and the network settings of its interfaces. Each goes out as one request.

#include "VarroAdapt.h"
#include "VarroReq.h"

#include <cstring>

HRESULT CVarroReq::RestoreDefaults() {
  if (!m_adapter) return E_ACCESSDENIED;
  return SendLine(false, CommandCode("sclear"), {});
}

HRESULT CVarroReq::ProgramFirmware(u32 mode, const char* text) {
  if (!m_adapter) return E_ACCESSDENIED;
  if (mode > 2) return E_KV_INVALID;
  const std::int32_t m = static_cast<std::int32_t>(mode);
  if (mode != 1) return SendLine(false, CommandCode("sprog"), {m});
  if (!text) return E_POINTER;
  // A record line that does not fit the command is refused whole: a cut line would program
  // wrong data.
  if (std::strlen(text) > kFirmwareLineRoom) return E_KV_INVALID;
  SInstruction r;
  HRESULT hr = FillRequest(r, CommandCode("sprog"), {m});
  if (SUCCEEDED(hr)) hr = r.SetText(2, text);
  if (FAILED(hr)) return hr;
  return m_adapter->SendInstruction(&r, false);
}

HRESULT CVarroReq::Identify(int value) {
  if (!m_adapter) return E_ACCESSDENIED;
  return SendLine(false, CommandCode("sidentify"), {static_cast<std::int32_t>(value)});
}

HRESULT CVarroReq::SetBootMode(bool recovery) {
  if (!m_adapter) return E_ACCESSDENIED;
  const HRESULT hr = recovery ? SendLine(false, CommandCode("sloadboot"), {})
                              : SendLine(false, CommandCode("sloadapp"), {0});
  // The host drops the connection when it sees the unit busy: only a unit that got the command
  // goes away.
  if (FAILED(hr)) return hr;
  m_adapter->SetStatusFlags(m_adapter->StatusFlags() | US_BUSY);
  m_adapter->ReportStatus();
  return S_OK;
}

HRESULT CVarroReq::Restart(bool flag) {
  if (!m_adapter) return E_ACCESSDENIED;
  const HRESULT hr = SendLine(false, CommandCode("srestart"), {flag ? 0 : 1});
  if (FAILED(hr)) return hr;
  m_adapter->SetStatusFlags(m_adapter->StatusFlags() | US_BUSY);
  m_adapter->ReportStatus();
  return S_OK;
}

HRESULT CVarroReq::SetNetworkSettings(int kind, bool flag, const std::wstring& ip, const std::wstring& mask,
                                      const std::wstring& gateway, const std::wstring& extra) {
  if (!m_adapter) return E_ACCESSDENIED;
  if (kind < 0 || kind >= 19) return E_KV_INVALID;
  constexpr std::size_t kAddressLength = 16;
  const std::int32_t dhcp = flag ? 1 : 0;
  const SLineArg a = SLineArg::Cut(CopyNarrow(ip, kAddressLength));
  const SLineArg m = SLineArg::Cut(CopyNarrow(mask, kAddressLength));
  const SLineArg g = SLineArg::Cut(CopyNarrow(gateway, kAddressLength));
  const SLineArg x = SLineArg::Cut(CopyNarrow(extra, kAddressLength));
  switch (kind) {
    case 0:
      return SendLine(false, CommandCode("sip"), {dhcp, a, m, g});
    case 1:
      return SendLine(false, CommandCode("sbkip"), {dhcp, a, m, g, x});
    case 2:
      return SendLine(false, CommandCode("sbksecip"), {dhcp, a, m, g, x});
    default: {
      // Dante cards: two interfaces each, the primary first.
      const std::int32_t card = (kind - 3) / 2 + 1;
      const u16 code = (kind - 3) % 2 == 0 ? CommandCode("scdntip") : CommandCode("scdntsecip");
      return SendLine(false, code, {card, dhcp, a, m, g, x});
    }
  }
}
