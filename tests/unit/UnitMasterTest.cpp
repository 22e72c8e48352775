#include "UnitMaster.h"
#include "UnitObjects.h"

#include "ComCont.h"
#include "KvParams.h"
#include "UnitCom.h"

#include "IDataCom.h"
#include "IGuiParams.h"
#include "IIpCom.h"
#include "IKvParams.h"
#include "IpCom.h"
#include "UnitTestDoubles.h"
#include "VarroAdapt.h"
#include "shared/UnitTables.h"

#include <gtest/gtest.h>

using namespace unit_test;

namespace {

// The route entry that shows whether the adapter took a name as a DSP-family model.
std::wstring AdatRouteLabel(IKvParams* params) {
  u32 row = 0;
  SParamDesc d;
  if (params->FindParam(0x180000, 0, &row) != KV_OK || params->GetParamDesc(row, &d) != KV_OK ||
      !d.optionTexts)
    return L"?";
  return d.optionTexts[4];
}

}  // namespace

// Every unit type gets a complete network unit: the five faces, all rows, the adapter's model.
TEST(UnitMaster, NetworkMasterForEveryUnitType) {
  for (int type = 0; type < 15; ++type) {
    const std::wstring& name = UnitTypeNames[type];
    CUnitMaster master(true, name);
    ASSERT_NE(master.params, nullptr);
    EXPECT_EQ(master.comControl, nullptr);
    ASSERT_NE(master.ipCom, nullptr);
    ASSERT_NE(master.guiParams, nullptr);
    ASSERT_NE(master.dataCom, nullptr);
    ASSERT_TRUE(master.objects && master.objects->ipCom);
    EXPECT_EQ(master.objects->unitCom, nullptr);
    EXPECT_EQ(static_cast<IIpCom*>(master.objects->ipCom), master.ipCom);
    EXPECT_EQ(master.objects->ipCom->Adapter()->Model(), name);
    EXPECT_EQ(master.params->GetParamCount(), 174441u) << type;
    EXPECT_NE(master.params->GetPpmCntl(), nullptr);
    const bool dsp = type >= 8;  // Selva and the second-generation family
    EXPECT_EQ(AdatRouteLabel(master.params), dsp ? L"ADAT 1" : L"ADAT main - 1") << type;
  }
}

// A name that is no unit type still builds a unit; its rules are those of the first generation.
TEST(UnitMaster, UnknownNameBuildsAGenericUnit) {
  CUnitMaster master(true, L"varro");
  ASSERT_NE(master.params, nullptr);
  EXPECT_EQ(master.params->GetParamCount(), 174441u);
  EXPECT_EQ(AdatRouteLabel(master.params), L"ADAT main - 1");
}

// A serial master publishes its session's store, data face and link; the type name plays no
// part. Its store has no rows until the unit has described itself.
TEST(UnitMaster, SerialMasterPublishesTheSession) {
  for (const wchar_t* name : {L"Varro", L"", L"Nonesuch"}) {
    CUnitMaster master(false, name);
    ASSERT_NE(master.params, nullptr);
    EXPECT_EQ(master.ipCom, nullptr);
    ASSERT_TRUE(master.objects && master.objects->unitCom);
    EXPECT_EQ(master.objects->ipCom, nullptr);
    EXPECT_EQ(master.params, static_cast<IKvParams*>(master.objects->unitCom->Params()));
    EXPECT_EQ(master.guiParams, static_cast<IGuiParams*>(master.objects->unitCom->Params()));
    EXPECT_EQ(master.dataCom, static_cast<IDataCom*>(master.objects->unitCom));
    EXPECT_EQ(master.comControl, static_cast<IComControl*>(master.objects->unitCom->Link()));
    EXPECT_EQ(master.params->GetParamCount(), 0u);
  }
}

// The faces reach one and the same unit: a status report of the adapter reaches the sink set
// through the data face, bytes go out through the send function set on the link face.
TEST(UnitMaster, FacesBelongToOneUnit) {
  CUnitMaster master(true, L"Ralda");
  FakeHost host(master.ipCom);
  EXPECT_EQ(master.dataCom->SetStatusCallback(&host), S_OK);
  master.objects->ipCom->Adapter()->StatusSink()->OnStatus(US_IDENTITY);
  EXPECT_EQ(host.statusWords, std::vector<u32>{US_IDENTITY});
  EXPECT_EQ(master.ipCom->Send("x", 1), S_OK);
  EXPECT_EQ(host.writes.size(), 1u);
  EXPECT_EQ(master.guiParams->Resync(true), S_OK);
  EXPECT_EQ(host.writes.size(), 2u);  // the handshake's requests
}

// Observers still registered when the unit goes away are dropped without a call.
TEST(UnitMaster, DeletionCallsNoObserver) {
  RecordingObserver observer;
  {
    auto master = std::make_unique<CUnitMaster>(true, L"Varro");
    master->params->RegisterParCallback(&observer);
  }
  EXPECT_TRUE(observer.events.empty());
}
