// The five value tables the bridge publishes: EuCon controls attach them by name to show and step
// through the bridge's values.

#include <cstdio>

#include "eucon/EuConMain.h"
#include "platform/eucon/EuConManager.h"

// Sizes and fills five tables, one after another, and adds each to the table manager under its
// name once loaded. The names and m_tables are matched by position, so reordering one without the
// other would publish a table under the wrong name.
const char* const CEuConMain::kTableNames[kTableCount] = {"KvSwitch", "KvGainTable", "KvGainTableEmpty",
                                                          "KvMixGainTable", "KvPanTable"};

namespace {
constexpr int kGainEntries = 901;  // -18.0 to +72.0 dB in steps of 0.1
// From -100 to +12 in steps of 0.1: 112 / 0.1 + 1 entries, which puts 0 at entry 1000.
constexpr int kMixGainEntries = 1121;
constexpr int kPanEntries = 201;
}  // namespace

int CEuConMain::BuildValueTables() {
  EuPrimitiveTable& switchTable = m_tables[0];
  EuPrimitiveTable& gain = m_tables[1];
  EuPrimitiveTable& gainEmpty = m_tables[2];
  EuPrimitiveTable& mixGain = m_tables[3];
  EuPrimitiveTable& pan = m_tables[4];

  switchTable.Initialize(EU_TYPE_INT, 2);
  switchTable.LoadValueTableInterpolatedInt(0, 1);
  EuTableManager::AddTable(kTableNames[0], switchTable);

  gain.Initialize(EU_TYPE_INT, kGainEntries);
  gainEmpty.Initialize(EU_TYPE_INT, kGainEntries);
  for (int i = 0; i < kGainEntries; ++i) {
    // Single precision, as the surfaces compute their steps; it rounds every entry to its decimal.
    const float x = static_cast<float>(i) * 0.1f - 18.0f;
    char shortText[8];
    char longText[11];
    snprintf(shortText, sizeof shortText, "%.1f", static_cast<double>(x));
    snprintf(longText, sizeof longText, "%.1f dB", static_cast<double>(x));
    gain.LoadValueAtStringAll(i, shortText, shortText, longText);
    // Same length as the gain table, so an index valid in one is valid in the other, but every
    // entry here is 0.
    gainEmpty.LoadValueAtInt(i, 0);
  }
  EuTableManager::AddTable(kTableNames[1], gain);
  EuTableManager::AddTable(kTableNames[2], gainEmpty);

  mixGain.Initialize(EU_TYPE_FLOAT, kMixGainEntries);
  mixGain.LoadValueTableInterpolatedFloat(-100.0f, 12.0f, 1);
  EuTableManager::AddTable(kTableNames[3], mixGain);

  pan.Initialize(EU_TYPE_FLOAT, kPanEntries);
  pan.LoadValueTableInterpolatedFloat(-100.0f, 100.0f, 2);
  // The left side fills entries 0 to 99: n = 100 gives entry 0, "100L", and n = 1 gives entry 99,
  // "1L".
  for (int n = 100; n >= 1; --n) {
    char shortText[8];
    char longText[10];
    snprintf(shortText, sizeof shortText, "%dL", n);
    snprintf(longText, sizeof longText, "%d%% L", n);
    pan.LoadValueAtStringAll(100 - n, shortText, shortText, longText);
  }
  pan.LoadValueAtStringAll(100, "C", "Center", "Center");
  // The right side mirrors it after the centre: n = 1 gives entry 101, "1R", and n = 100 the last,
  // 200.
  for (int n = 1; n <= 100; ++n) {
    char shortText[8];
    char longText[10];
    snprintf(shortText, sizeof shortText, "%dR", n);
    snprintf(longText, sizeof longText, "%d%% R", n);
    pan.LoadValueAtStringAll(100 + n, shortText, shortText, longText);
  }
  return EuTableManager::AddTable(kTableNames[4], pan);
}
