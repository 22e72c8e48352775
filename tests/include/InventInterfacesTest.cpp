// The inventory's shared faces compile on their own, carry the message numbers libraries exchange,
// and start out empty.

#include "EuConMaster.h"
#include "IKvInvent.h"
#include "IKvInventParam.h"
#include "IKvInventParamCB.h"
#include "IKvMessages.h"
#include "MidiMaster.h"

#include <gtest/gtest.h>

#include <type_traits>

// Pins down what separately built libraries must agree on: the sink message numbers, the empty
// state of the shared records and the class traits of the interfaces. Nothing is run beyond
// default constructors; the traits are answered by the compiler.
TEST(InventInterfaces, HandOverMessageNumbers) {
  EXPECT_EQ(WM_SINK_EVENT, 0x8000u);
  EXPECT_EQ(WM_SINK_OVERFLOW, 0x8001u);
  EXPECT_EQ(WM_SINK_FLUSH, 0x8002u);
}

TEST(InventInterfaces, RecordsStartEmpty) {
  SDevInfo dev;
  EXPECT_TRUE(dev.ip.empty() && dev.tb.empty() && dev.serial.empty());
  EXPECT_EQ(dev.sockCont, nullptr);
  EXPECT_FALSE(dev.connected || dev.stale);
  SSerialInfo port;
  EXPECT_EQ(port.dataCom, nullptr);
  SUnitRecord rec;
  EXPECT_EQ(rec.master, nullptr);
  EXPECT_EQ(rec.params, nullptr);
  EXPECT_EQ(rec.statusFlags, 0u);
  SUnitEntry entry;
  // The one field here whose start value is a named state and not null, zero or empty text.
  EXPECT_EQ(entry.state, USTATE_PORT_CLOSED);
  EXPECT_EQ(entry.params, nullptr);
}

TEST(InventInterfaces, FacesAreAbstractAndMastersDeleteVirtually) {
  EXPECT_TRUE(std::is_abstract_v<IKvInvent>);
  EXPECT_TRUE(std::is_abstract_v<IKvInventParam>);
  EXPECT_TRUE(std::is_abstract_v<IKvInventCallback>);
  EXPECT_TRUE(std::is_abstract_v<IKvInventParamCB>);
  EXPECT_TRUE(std::is_abstract_v<IKvMessages>);
  // Deleting a derived object through a base pointer is undefined without a virtual destructor.
  EXPECT_TRUE(std::has_virtual_destructor_v<CEuConMaster>);
  EXPECT_TRUE(std::has_virtual_destructor_v<CMidiMaster>);
}
