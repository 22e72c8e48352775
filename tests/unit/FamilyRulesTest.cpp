// What the network unit's protocol does per unit type where the families differ: the length of
// the handshake's pending table, the meter channel command, the key an interface label is stored
// under and the alive time sent once all values are in. A row for every type of the unit table and
// one for a name it does not hold.
#include "IPpmCntl.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>

#include <string>

using varro_test::TestUnit;
using varro_test::Wide;

namespace {

struct SFamilyCase {
  const wchar_t* model;
  u32 pendingLength;
  bool extendedMeterChannels;  // the extended channel command on the oldest firmware
  u32 firstLabelKey;           // where the label of interface 1 is stored
  u32 fourthLabelKey;          // and that of interface 4
  bool sendsAliveTime;
};

std::string Narrow(const wchar_t* w) {
  return std::string(w, w + std::wcslen(w));
}

}  // namespace

TEST(VarroFamilyRules, EveryUnitTypeAndAnUnknownName) {
  const SFamilyCase cases[] = {
      {L"Varro", 38, false, 0, 20, false},  {L"Mesko", 38, false, 0, 20, false},
      {L"Rinta", 38, false, 0, 20, false},  {L"Rinto", 38, false, 0, 20, false},
      {L"Radori", 38, false, 0, 20, false}, {L"Ralda", 2, false, 1, 20, true},
      {L"Raldyn", 2, false, 1, 20, true},   {L"Brana", 38, false, 0, 20, false},
      {L"Selva", 38, true, 0, 3, true},     {L"Vesko", 44, true, 0, 20, false},
      {L"Pirel", 44, true, 0, 20, false},   {L"Tessin", 44, true, 0, 20, false},
      {L"Halde", 44, true, 0, 20, false},   {L"Rudal", 44, true, 0, 20, false},
      {L"Lumet", 44, true, 0, 20, false},   {L"Nonesuch", 44, false, 1, 20, false},
  };
  for (const SFamilyCase& c : cases) {
    SCOPED_TRACE(Narrow(c.model));
    TestUnit u(c.model);
    EXPECT_EQ(u.engine->PendingLength(), c.pendingLength);

    u.adapter->SetFirmwareVersion(0);
    u.master->params->GetPpmCntl()->SetMeterTarget(L"127.0.0.1", 5000);
    ASSERT_EQ(u.adapter->OnMeterStreamId(9), S_OK);
    u.ClearSent();
    u.adapter->SetMeterStreamChannel(0, 1, 17);
    EXPECT_EQ(u.Sent(), c.extendedMeterChannels ? "%sppmextchn,9,1,0,17\r" : "%sppmchn,9,1,17\r");

    u.ActivateAll();
    u.Feed(":giflabel,0,1,'One'\r:giflabel,0,4,'Four'\r");
    EXPECT_EQ(u.Text(0x180038, c.firstLabelKey), L"One");
    EXPECT_EQ(u.Text(0x180038, c.fourthLabelKey), L"Four");

    // Every value in: the read of all values with nothing left to wait for.
    TestUnit ready(c.model);
    ASSERT_EQ(ready.engine->RequestAllParams(), S_OK);
    for (u32 row = 0; row < ready.adapter->RowCount(); ++row) ready.engine->ClearRowPending(row);
    ready.ClearSent();
    ready.engine->CheckRowsComplete();
    EXPECT_EQ(ready.Sent(), c.sendsAliveTime ? "&salivetime,20\r" : "");
  }
}
