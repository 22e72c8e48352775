/*
 * Builds a plain-text report on the machine, the library versions and the network units.
 * BuildCopyInformation joins the sections in a fixed order. The unit section runs from the
 * inventory through BuildUnitInfoReport to BuildDeviceReport, which reads a unit's parameters in
 * two steps: an id and key give an index, and the index gives the value. Nothing is kept between
 * calls. What cannot be read shows as a blank, a dash or a zero uptime, or its entry is left out,
 * so the report is still produced.
 */
#include "app/shell/core/AboutText.h"

#include <sys/utsname.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "DevInfo.h"
#include "IKvInvent.h"
#include "IKvParams.h"
#include "UnitRecord.h"
#include "app/inventory/SockCont.h"
#include "shared/Conversions.h"

namespace shell {

namespace {

std::wstring Wide(const std::string& utf8) {
  return CConversions::Utf8ToWideLenient(utf8);
}

// Widens a column and never cuts it: text as long as the width or longer is appended whole, with
// no space after it, and moves the later columns right.
void Pad(std::wstring& line, const std::wstring& text, std::size_t width) {
  line += text;
  if (text.size() < width) line.append(width - text.size(), L' ');
}

// The text of one parameter, where key is the module slot. It is empty when the lookup or the read
// fails, so the caller's column stays blank but keeps its width.
std::wstring TextParam(IKvParams* params, u32 id, u32 key) {
  u32 index = 0;
  if (params->FindParam(id, key, &index) != 0) return {};
  float value = 0;
  std::wstring text;
  if (params->GetValue(index, &value, &text) != 0) return {};
  return text;
}

// Names the failed parts, for example "Fan 1 Fail, PSU 2 Fail", or returns an empty string when
// none is reported, which leaves the caller's own status standing.
std::wstring HardwareFailures(IKvParams* params) {
  std::set<std::wstring> failures;
  auto check = [&](u32 id, int count, const wchar_t* what) {
    for (int n = 1; n <= count; ++n) {
      u32 index = 0;
      // Keys count from 0 and labels from 1: n = 2 reads key 1 and is reported as "Fan 2 Fail". A
      // part without a parameter is skipped.
      if (params->FindParam(id, static_cast<u32>(n - 1), &index) != 0) continue;
      const tKvResult r = params->CheckValue(index, 0.0f, 0);
      // These four results skip the parameter before its value is read, so it cannot count as a
      // failure.
      if (r == 3 || r == 10 || r == 11 || r == 12) continue;
      float value = 0;
      std::wstring unused;
      if (params->GetValue(index, &value, &unused) == 0 && value > 0.5f)
        failures.insert(std::wstring(what) + L" " + std::to_wstring(n) + L" Fail");
    }
  };
  check(0x800f0, 3, L"Fan");
  check(0x800e8, 2, L"PSU");
  std::wstring text;
  // The set is sorted by text, so fans come before PSUs. The numbers have one digit, so they stay
  // in order too.
  for (const std::wstring& f : failures) text += (text.empty() ? L"" : L", ") + f;
  return text;
}

// One line for each slot whose presence value reads above 0.5; a slot without the parameter, or
// whose value cannot be read, gets no line.
std::wstring ModuleLines(IKvParams* params) {
  std::wstring out;
  for (u32 slot = 0; slot <= 21; ++slot) {
    u32 index = 0;
    if (params->FindParam(0x1000048, slot, &index) != 0) continue;
    float value = 0;
    std::wstring unused;
    // Written as a negated comparison so that a NaN value skips the slot as well.
    if (params->GetValue(index, &value, &unused) != 0 || !(value > 0.5f)) continue;
    std::wstring status;
    SParamDesc desc;
    // The value is the index into the option texts, so 2.0 takes optionTexts[2]. It is used only
    // for a list parameter and up to its maximum; otherwise the status column stays blank.
    if (params->GetParamDesc(index, &desc) == 0 && desc.valueType == VT_LIST && value <= desc.max &&
        desc.optionTexts)
      status = desc.optionTexts[static_cast<unsigned>(value)];
    std::wstring line = L"    ";
    Pad(line, TextParam(params, 0x1000050, slot), 16);
    // Only slots 7 to 14 carry a number, shown as 1 to 8: slot 9 prints 3.
    Pad(line, slot >= 7 && slot <= 14 ? std::to_wstring(slot - 6) : L"", 4);
    Pad(line, status, 16);
    Pad(line, TextParam(params, 0x1000058, slot), 20);
    Pad(line, TextParam(params, 0x1000060, slot), 20);
    line += TextParam(params, 0x1000068, slot);
    out += line + L"\n";
  }
  return out;
}

}  // namespace

std::wstring BuildVersionText(const SLibraryVersions& v) {
  std::wstring text = L"5.8.1.6 f8e70b17 (Pipeline ID 534)\n\n";
  text += L"KvGui: " + Wide(v.gui) + L"\n";
  text += L"KvUnit: " + Wide(v.unit) + L"\n";
  text += L"KvMidi: " + Wide(v.midi) + L"\n";
  text += L"KvEuCon: " + Wide(v.euCon) + L"\n";
  if (!v.thunderboltDriver.empty()) text += L"\nThunderbolt3 Driver: " + v.thunderboltDriver + L"\n";
  return text;
}

std::wstring BuildInstalledProductsText() {
  return {};
}

std::wstring BuildWindowsVersionText(const std::string& osRelease, const std::string& kernel) {
  std::string version;
  if (!osRelease.empty()) version = osRelease;
  // The separator appears only when a system name comes first, so a kernel alone reads "kernel
  // ..." without a leading comma.
  if (!kernel.empty()) version += (version.empty() ? "" : ", ") + std::string("kernel ") + kernel;
  if (version.empty()) version = "-";
  return L"Windows: Version " + Wide(version) + L"\n";
}

std::string ReadOsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    // Quotes go only as a matching pair around the whole value; escapes inside it stay as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The first matching line decides, and the limit of 200 counts bytes, not characters.
    return value.substr(0, 200);
  }
  return {};
}

std::string ReadKernelText() {
  utsname u{};
  if (uname(&u) != 0) return {};
  return std::string(u.sysname) + " " + u.release + " (" + u.machine + ")";
}

// Days are left out when zero. For example, 90061000 ms is one day plus 3661000 ms, which gives "1
// day, 01:01"; seconds are dropped.
std::wstring BuildUptimeText(u64 ms) {
  const u64 days = ms / 86400000u;
  const u64 rest = ms % 86400000u;
  const u64 hours = rest / 3600000u;
  const u64 minutes = rest % 3600000u / 60000u;
  std::wstring text = L"Uptime: ";
  if (days == 1) text += L"1 day, ";
  if (days > 1) text += std::to_wstring(days) + L" days, ";
  wchar_t clock[16];
  std::swprintf(clock, 16, L"%02u:%02u", static_cast<unsigned>(hours), static_cast<unsigned>(minutes));
  return text + clock + L"\n";
}

u64 SystemUptimeMs() {
  timespec ts{};
  // This clock also counts time spent suspended. A failure returns 0, which prints as "00:00".
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
  return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}

void AppendSectionHeader(std::wstring& text, const std::wstring& name) {
  text += L"------------\n" + name + L"\n------------\n";
}

std::wstring ReportStateText(int state) {
  switch (state) {
    case 4:
      return L"Unit initializing";
    case 5:
      return L"Initialization error";
    case 6:
      return L"Unit not responding";
    case 7:
      return L"Unit restarting";
    case 8:
      return L"Unit ready";
    case 9:
      return L"Invalid unit/config.";
    case 10:
      return L"Recovery mode";
    default:
      return L"Unknown status : " + std::to_wstring(state);
  }
}

std::wstring BuildDeviceReport(const SDevInfo& d, int linkKind, const int* state, IKvParams* params) {
  std::wstring section = d.serial + L": ";
  if (d.connected) {
    section += L"connected";
    // A negative kind means no link and adds no suffix. The backslash in the last text keeps its
    // characters from being read as a trigraph.
    if (linkKind >= 0)
      section += linkKind == CSockCont::LINK_TCP           ? L" (IP)"
                 : linkKind == CSockCont::LINK_THUNDERBOLT ? L" (TB)"
                                                           : L" (?\?)";
  } else {
    section += L"not connected";
  }
  const std::wstring status = state ? ReportStateText(*state) : L"-";
  // "OK" needs state 8, but reported failures replace either text, whatever the state is.
  std::wstring hw = state && *state == 8 ? L"OK" : L"-";
  if (d.connected && params) {
    const std::wstring failures = HardwareFailures(params);
    if (!failures.empty()) hw = failures;
  }
  auto key = [&](const wchar_t* name, const std::wstring& value) {
    section += L"\n  " + std::wstring(name) + L": " + value;
  };
  key(L"Status", status);
  key(L"HW Status", hw);
  key(L"Name", d.name);
  key(L"ID", std::to_wstring(static_cast<unsigned>(d.unitId)));
  key(L"Type", d.typeName);
  key(L"IP", d.ip);
  key(L"TB", d.tb);
  section += L"\n";
  if (d.connected && params) section += L"\n  Modules:\n" + ModuleLines(params);
  return section;
}

std::wstring BuildUnitInfoReport(IKvInvent* inventory) {
  std::wstring report;
  if (!inventory) return report;
  const int count = inventory->GetDeviceCount();
  for (int i = 0; i < count; ++i) {
    SDevInfo* d = inventory->GetDevice(static_cast<unsigned>(i));
    if (!d) continue;
    int state = 0;
    // A failed query passes a null state, so the report shows "-" and not "Unknown status : 0".
    const bool known = inventory->GetUnitState(d->serial, &state) == 0;
    IKvParams* params = d->sockCont && d->sockCont->unitRecord ? d->sockCont->unitRecord->params : nullptr;
    report +=
        BuildDeviceReport(*d, d->sockCont ? d->sockCont->linkKind : -1, known ? &state : nullptr, params);
    report += L"\n";
  }
  return report;
}

std::wstring BuildCopyInformation(const SLibraryVersions& versions, IKvInvent* inventory) {
  std::wstring text;
  AppendSectionHeader(text, L"System");
  text += BuildWindowsVersionText(ReadOsReleaseName(), ReadKernelText());
  text += BuildVersionText(versions) + L"\n";
  text += BuildUptimeText(SystemUptimeMs()) + L"\n";
  AppendSectionHeader(text, L"Software");
  text += BuildInstalledProductsText() + L"\n";
  AppendSectionHeader(text, L"Devices");
  text += BuildUnitInfoReport(inventory);
  return text;
}

}  // namespace shell
