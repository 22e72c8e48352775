// Reads arbitrary bytes as a firmware file: the header, every record line checked, and for a file
// that passes, its records' addresses, the release's version number and the type fit against
// every unit type. The same bytes, as text, are read as a unit's version text for the firmware
// items. Nothing may crash, hang, or read outside the input; a file that passes holds only sound
// records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/devices/FlashFile.h"
#include "shared/Conversions.h"
#include "shared/ParseInstalledVersion.h"
#include "shared/UnitTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CFlashFile file;
  CFlashFile::SError error;
  if (file.Read(bytes, &error)) {
    if (file.Records().empty()) std::abort();
    for (const CFlashFile::SRecord& record : file.Records()) {
      u32 address = 0;
      if (!CFlashFile::CheckRecord(record.line, &address).empty() || address != record.address) std::abort();
      if (record.lineNumber == 0) std::abort();
    }
    (void)CFlashFile::VersionNumber(file.Release());
    for (const std::wstring& unit : UnitTypeNames)
      (void)CFlashFile::TypeFits(file.Type(), CConversions::WideToUtf8Lenient(unit));
  } else if (!file.Records().empty()) {
    std::abort();
  }
  (void)CFlashFile::VersionNumber(bytes.substr(0, 64));

  const std::wstring text = CConversions::Utf8ToWideLenient(bytes.substr(0, 4096));
  for (const wchar_t* item : {L"cpufw", L"recovery", L"swoskel", L"c"})
    (void)ParseInstalledVersion(&text, item);
  if (size > 1) {
    const std::size_t cut = data[0] % size;
    (void)ParseInstalledVersion(&text, text.substr(0, cut));
  }
  return 0;
}
