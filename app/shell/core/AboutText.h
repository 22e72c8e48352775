#pragma once

// The texts of the About dialog and of the report its Copy Information button puts on the
// clipboard: the versions, the system line, the uptime, the (empty) installed-products section
// and the unit report of every discovered network device.

#include <string>

#include "KvTypes.h"

class IKvInvent;
class IKvParams;
struct SDevInfo;

namespace shell {

// The versions of the libraries, given so that tests need not load them.
struct SLibraryVersions {
  std::string gui, unit, midi, euCon;
  std::wstring thunderboltDriver;  // empty: no driver line
};

std::wstring BuildVersionText(const SLibraryVersions& versions);
// No installer product list exists here: the section is present and empty.
std::wstring BuildInstalledProductsText();
// "Windows: Version <os-release PRETTY_NAME>, kernel <release> (<machine>)\n"; the key is kept so
// the report reads as support expects; "-" when neither is known.
std::wstring BuildWindowsVersionText(const std::string& osRelease, const std::string& kernel);
// The system's name and kernel of this machine, for the line above.
std::string ReadOsReleaseName();
std::string ReadKernelText();
std::wstring BuildUptimeText(u64 milliseconds);
// The boot clock in milliseconds.
u64 SystemUptimeMs();
void AppendSectionHeader(std::wstring& text, const std::wstring& name);

// The state texts of the report.
std::wstring ReportStateText(int state);
std::wstring BuildUnitInfoReport(IKvInvent* inventory);
// One device's section: linkKind of its link (-1: none), state null when the unit list has no
// entry, params the unit's parameter set (null: none).
std::wstring BuildDeviceReport(const SDevInfo& device, int linkKind, const int* state, IKvParams* params);

// The whole report of Copy Information.
std::wstring BuildCopyInformation(const SLibraryVersions& versions, IKvInvent* inventory);

inline constexpr const char* kAboutTitle = "Korvan 5.8";
inline constexpr const char* kAboutNotice = "Copyright Zelvane. All rights reserved.";
inline constexpr const char* kCopyTooltip = "Copy information to the clipboard.";

}  // namespace shell
