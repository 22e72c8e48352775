// Unit commands of network units by kind: the line each sends, the busy mark of restart and boot
// mode (only when the command went out), the firmware record line's limit and the network
// settings of every interface.
#include "IGuiParams.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>

#include <functional>

using varro_test::TestUnit;

namespace {

// One row of the command table: a call on the adapter, and the result, the wire text and the busy
// state it must leave behind.
struct SCommandCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as gtest demands.
  const char* name;
  // Takes the adapter as an argument because the unit is created in the test body, after the table
  // has been built.
  std::function<HRESULT(CVarroAdapt&)> run;
  HRESULT result;
  // The whole text sent, closing carriage return included; "" means that nothing may go out.
  const char* line;
  bool busy = false;
};

class UnitCommands : public ::testing::TestWithParam<SCommandCase> {};

// Each case runs on a fresh unit, so a busy mark or sent text from one command cannot reach the
// next.
TEST_P(UnitCommands, SendsTheCommand) {
  const SCommandCase& c = GetParam();
  TestUnit u(L"Varro");
  // Baseline count, so that only status words reported by the command itself are judged.
  const size_t reports = u.host.statusWords.size();
  EXPECT_EQ(c.run(*u.adapter), c.result);
  EXPECT_EQ(u.Sent(), c.line);
  EXPECT_EQ((u.adapter->StatusFlags() & US_BUSY) != 0, c.busy);
  if (c.busy) {
    // Must be an ASSERT: it leaves the test before back() could be called on an empty list.
    ASSERT_EQ(u.host.statusWords.size(), reports + 1);
    // The busy flag is added to the identity flag a fresh unit already has; it does not replace
    // it.
    EXPECT_EQ(u.host.statusWords.back(), US_IDENTITY | US_BUSY);
  } else {
    EXPECT_EQ(u.host.statusWords.size(), reports);
  }
}

// The three lengths bracket the record limit: 2 + 325 = 327 characters still go out whole, 328 are
// refused with E_KV_INVALID and nothing is sent, not even a shortened line.
const std::string kRecord300 = "S3" + std::string(298, 'A');
const std::string kRecord327 = "S3" + std::string(325, 'B');
const std::string kRecord328 = "S3" + std::string(326, 'C');
// The record follows the mode after '#', without quotes. These strings live at namespace scope
// because the table keeps only their c_str() pointers.
const std::string kLine300 = "&sprog,1#" + kRecord300 + "\r";
const std::string kLine327 = "&sprog,1#" + kRecord327 + "\r";

// Fixed addresses, so that cases differ only in kind and DHCP flag. Kind 0 sends three texts and
// leaves out the fourth; the other valid kinds send all four. From kind 3 on, kinds go in pairs
// per card, primary first: 18 is (18 - 3) / 2 + 1 = card 8, remainder 1, so secondary.
HRESULT Net(CVarroAdapt& a, int kind, int dhcp) {
  return a.SetNetworkSettings(kind, dhcp, L"10.0.0.5", L"255.255.255.0", L"10.0.0.1", L"10.0.0.2");
}

// Restart's flag is inverted on the wire: false sends 1, true sends 0. ProgramFirmware uses its
// text only in mode 1, where null gives E_POINTER; mode 0 ignores it and mode 2 accepts null. In
// the last case the carriage return inside an address becomes '_', since it would otherwise end
// the line and let "&sclear" start a command of its own.
INSTANTIATE_TEST_SUITE_P(
    VarroCommands, UnitCommands,
    ::testing::Values(
        SCommandCase{"RestoreDefaults", [](CVarroAdapt& a) { return a.RestoreDefaults(); }, S_OK,
                     "&sclear\r"},
        SCommandCase{"Identify", [](CVarroAdapt& a) { return a.Identify(10); }, S_OK, "&sidentify,10\r"},
        SCommandCase{"RestartFlagFalse", [](CVarroAdapt& a) { return a.Restart(false); }, S_OK,
                     "&srestart,1\r", true},
        SCommandCase{"RestartFlagTrue", [](CVarroAdapt& a) { return a.Restart(true); }, S_OK, "&srestart,0\r",
                     true},
        SCommandCase{"BootModeRecovery", [](CVarroAdapt& a) { return a.SetBootMode(true); }, S_OK,
                     "&sloadboot\r", true},
        SCommandCase{"BootModeApplication", [](CVarroAdapt& a) { return a.SetBootMode(false); }, S_OK,
                     "&sloadapp,0\r", true},
        SCommandCase{"FirmwareStart", [](CVarroAdapt& a) { return a.ProgramFirmware(0, "ignored"); }, S_OK,
                     "&sprog,0\r"},
        SCommandCase{"FirmwareEndOfStage", [](CVarroAdapt& a) { return a.ProgramFirmware(2, nullptr); }, S_OK,
                     "&sprog,2\r"},
        SCommandCase{"FirmwareRecord300",
                     [](CVarroAdapt& a) { return a.ProgramFirmware(1, kRecord300.c_str()); }, S_OK,
                     kLine300.c_str()},
        SCommandCase{"FirmwareRecord327",
                     [](CVarroAdapt& a) { return a.ProgramFirmware(1, kRecord327.c_str()); }, S_OK,
                     kLine327.c_str()},
        SCommandCase{"FirmwareRecordTooLong",
                     [](CVarroAdapt& a) { return a.ProgramFirmware(1, kRecord328.c_str()); }, E_KV_INVALID,
                     ""},
        SCommandCase{"FirmwareNoRecord", [](CVarroAdapt& a) { return a.ProgramFirmware(1, nullptr); },
                     E_POINTER, ""},
        SCommandCase{"FirmwareBadMode", [](CVarroAdapt& a) { return a.ProgramFirmware(3, "S3"); },
                     E_KV_INVALID, ""},
        SCommandCase{"NetworkCpu", [](CVarroAdapt& a) { return Net(a, 0, 0); }, S_OK,
                     "&sip,0,'10.0.0.5','255.255.255.0','10.0.0.1'\r"},
        SCommandCase{"NetworkCpuDhcpEmptyTexts",
                     [](CVarroAdapt& a) { return a.SetNetworkSettings(0, 1, L"", L"255.0.0.0", L"", L"x"); },
                     S_OK, "&sip,1,'','255.0.0.0',''\r"},
        SCommandCase{"NetworkDantePrimary", [](CVarroAdapt& a) { return Net(a, 1, 1); }, S_OK,
                     "&sbkip,1,'10.0.0.5','255.255.255.0','10.0.0.1','10.0.0.2'\r"},
        SCommandCase{"NetworkDanteSecondary", [](CVarroAdapt& a) { return Net(a, 2, 0); }, S_OK,
                     "&sbksecip,0,'10.0.0.5','255.255.255.0','10.0.0.1','10.0.0.2'\r"},
        SCommandCase{"NetworkCard1Primary", [](CVarroAdapt& a) { return Net(a, 3, 0); }, S_OK,
                     "&scdntip,1,0,'10.0.0.5','255.255.255.0','10.0.0.1','10.0.0.2'\r"},
        SCommandCase{"NetworkCard1Secondary", [](CVarroAdapt& a) { return Net(a, 4, 1); }, S_OK,
                     "&scdntsecip,1,1,'10.0.0.5','255.255.255.0','10.0.0.1','10.0.0.2'\r"},
        SCommandCase{"NetworkCard8Secondary", [](CVarroAdapt& a) { return Net(a, 18, 0); }, S_OK,
                     "&scdntsecip,8,0,'10.0.0.5','255.255.255.0','10.0.0.1','10.0.0.2'\r"},
        SCommandCase{"NetworkKind19", [](CVarroAdapt& a) { return Net(a, 19, 0); }, E_KV_INVALID, ""},
        SCommandCase{"NetworkNegativeKind", [](CVarroAdapt& a) { return Net(a, -1, 0); }, E_KV_INVALID, ""},
        SCommandCase{
            "NetworkTextsMadeSafe",
            [](CVarroAdapt& a) { return a.SetNetworkSettings(0, 0, L"1.2.3.4\r&sclear", L"", L"", L""); },
            S_OK, "&sip,0,'1.2.3.4_&sclear','',''\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// A restart or boot-mode command that does not go out leaves the unit as it was: the host would
// otherwise drop a connection to a unit that never got the command.
TEST(VarroCommands, FailedSendIsReportedAndNotBusy) {
  // Pass 0 restarts, pass 1 boots to recovery, pass 2 boots to the application.
  for (int which = 0; which < 3; ++which) {
    TestUnit u(L"Varro");
    u.host.failSends = true;
    const size_t reports = u.host.statusWords.size();
    const HRESULT hr = which == 0 ? u.adapter->Restart(false) : u.adapter->SetBootMode(which == 1);
    EXPECT_EQ(hr, E_FAIL) << which;
    EXPECT_EQ(u.adapter->StatusFlags() & US_BUSY, 0u) << which;
    // The host must not be told of a busy state either, not even briefly.
    EXPECT_EQ(u.host.statusWords.size(), reports) << which;
  }
}

// The arguments are ones a connected engine accepts, so each refusal comes from the null adapter.
TEST(VarroCommands, WithoutAdapterNothingIsSent) {
  CVarroReq engine(nullptr);
  EXPECT_EQ(engine.RestoreDefaults(), E_ACCESSDENIED);
  EXPECT_EQ(engine.ProgramFirmware(0, nullptr), E_ACCESSDENIED);
  EXPECT_EQ(engine.Identify(1), E_ACCESSDENIED);
  EXPECT_EQ(engine.SetBootMode(true), E_ACCESSDENIED);
  EXPECT_EQ(engine.Restart(false), E_ACCESSDENIED);
  EXPECT_EQ(engine.SetNetworkSettings(0, false, L"", L"", L"", L""), E_ACCESSDENIED);
  // These two have no HRESULT to return: refusal shows as false and as a count of 0 rows.
  EXPECT_FALSE(engine.SendParam(true, 0));
  EXPECT_EQ(engine.SendParamRange(false, 0, 4), 0u);
}

// The device dialogs reach the commands through the store's face.
TEST(VarroCommands, ThroughTheGuiFace) {
  TestUnit u(L"Varro");
  IGuiParams* gui = u.master->guiParams;
  // Stops here on null, as the next lines call through the pointer.
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->Identify(10), S_OK);
  EXPECT_EQ(gui->Restart(0), S_OK);
  // Both lines are there in call order, and the flag 0 went out as 1, the same inversion as on the
  // adapter.
  EXPECT_EQ(u.Sent(), "&sidentify,10\r&srestart,1\r");
}

}  // namespace
