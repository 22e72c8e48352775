// The reply dispatcher as a table: reply lines of the unit and the rows (parameter id, key) and
// values they store, with the conversions of rate codes, status letters, fixed point, colours and
// delays; then the replies that store nothing and those that drive other parts.
#include "IFlProgCallback.h"
#include "IGuiParams.h"
#include "VarroTestUnit.h"

#include <gtest/gtest.h>

#include <variant>

using varro_test::TestUnit;

namespace {

// One stored row: a number, or a text (given as bytes, compared widened), and how often the row is
// announced (a row derived from several values of the line is announced for each).
struct SStore {
  // Parameter id of the row's family, in hex in the tables; together with the key it is resolved
  // to a row index through TestUnit::Row.
  u32 id;
  // Position within the family, counted from 0 in most families while the unit counts from 1, so
  // ":gcross,0,5,17" gives key 4. Where a line carries two indexes they are folded into one key:
  // ":gadmute,0,2,3,1" gives (2-1)*8 + (3-1) = 10.
  u32 key;
  // The alternative held decides which comparison the test runs, so a numeric row needs a float
  // literal and a text row a string.
  std::variant<float, const char*> value;
  // Differs from 1 just for ":lrtpreoutch,0,2,3,2,4,5": outputs 3 and 4 each raise the channel
  // count of preset 2, so that row is announced twice and ends at 4.
  int announced = 1;
};

// One line to feed and the complete set of rows it may touch. The list has to be complete, because
// the test also compares the total number of announcements; an empty list therefore asserts that
// the line announces nothing.
struct SReplyCase {
  // Needs its closing '\r', which ends a line in the receive buffer, and its leading character,
  // which the test name generator skips without looking. Points at a string literal, so copying
  // cases between the vectors leaves it valid.
  const char* line;
  std::vector<SStore> stores;
  // Matters where the key depends on the unit: interface label 1 is key 0 on a Varro but key 1 on
  // a Ralda.
  const wchar_t* model = L"Varro";
};

// Makes the failure text for a case. The trailing '\r' is dropped because it would garble the
// console line, and the model name is narrowed character by character, which holds for plain ASCII
// names.
std::string Show(const SReplyCase& c) {
  std::string s = c.line;
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s + " on " + std::string(c.model, c.model + std::wcslen(c.model));
}

// Has no members: the model is part of the case, so each test body builds its own TestUnit once it
// knows the parameter.
class ReplyTable : public ::testing::TestWithParam<SReplyCase> {};

// Seeds the listed rows with impossible values, feeds the line, then checks three things: the
// value of each listed row, how often that row was announced, and that the sum of announcements
// matches, which exposes a store into a row the case does not list.
TEST_P(ReplyTable, StoresTheRowsOfTheLine) {
  const SReplyCase& c = GetParam();
  TestUnit u(c.model);
  // Inactive rows ignore replies that are not forced, so without this most cases would store
  // nothing.
  u.ActivateAll();
  // Rows start from a value no reply carries, so that every store is a change.
  for (const SStore& s : c.stores) {
    // A pair of id and key without a row yields an index that is not below RowCount. The assertion
    // ends the test there, before the index is used to write.
    const u32 row = u.Row(s.id, s.key);
    ASSERT_LT(row, u.adapter->RowCount()) << Show(c);
    // Written straight into the store. The events are not cleared afterwards, so the totals below
    // also rely on this seeding announcing no value.
    u.adapter->StoreValue(row, -777.0f);
    // StoredText gives null for a row that holds a number, hence the test of the pointer; only
    // text rows get the marker.
    if (std::wstring* t = u.adapter->StoredText(row)) *t = L"<old>";
  }
  u.Feed(c.line);
  // An empty buffer shows that the line was taken up to its '\r'; a remainder would be glued to
  // the front of the next line received.
  EXPECT_EQ(u.host.buffer, "") << Show(c);
  for (const SStore& s : c.stores) {
    ASSERT_LT(u.Row(s.id, s.key), u.adapter->RowCount()) << Show(c);
    // get_if returns null when the variant holds the text, so the else branch can use std::get
    // without a further check.
    if (const float* v = std::get_if<float>(&s.value)) {
      // Compared with gtest's tolerance of a few units in the last place, since several values are
      // computed from the digits of the line, such as 1500 microseconds read as 1.5.
      EXPECT_FLOAT_EQ(u.Value(s.id, s.key), *v)
          << Show(c) << " row " << std::hex << s.id << "/" << std::dec << s.key;
    } else {
      EXPECT_EQ(u.Text(s.id, s.key), varro_test::Wide(std::get<const char*>(s.value)))
          << Show(c) << " row " << std::hex << s.id << "/" << std::dec << s.key;
    }
    // Catches a row that ends at the right value but was announced too often or not at all.
    EXPECT_EQ(u.Announced(u.Row(s.id, s.key)), s.announced)
        << Show(c) << " row " << std::hex << s.id << "/" << std::dec << s.key;
  }
  // Nothing else was announced as a value from the unit.
  int values = 0, expected = 0;
  // The comparison adds 1 for each event of kind 0, the one that carries a value; other kinds are
  // left out of the sum. A line that also wrote a neighbouring key would pass the checks per row
  // and fail here.
  for (const unit_test::ParEvent& e : u.observer.events) values += e.event == 0;
  for (const SStore& s : c.stores) expected += s.announced;
  EXPECT_EQ(values, expected) << Show(c);
}

// Address replies share one family of rows: key 0 for ":gip", 1 for ":gbkip", 2 for ":gbksecip",
// and for index 2 of ":gcdntip" and ":gcdntsecip" keys 5 and 6, which is 2*2+1 and 2*2+2. In the
// name, lock and latency families the index is the key itself and 0 stands for the replies without
// an index.
std::vector<SReplyCase> UnitAndNetwork() {
  // A ':' reply has a status field after the command, a '%' line has none: ":gdevid,0,9,'Desk'"
  // and "%sdevid,9,'Desk'" store the same two rows. The text 'localhost' in some replies takes up
  // a field but is not stored. ":gbkip" writes its last field to two rows, the second being key 16
  // of another family, while ":gbksecip" writes it to one.
  return {
      {":gsystemdelay,0,25\r", {{0x800d8, 0, 25.0f}}},
      {":ssystemdelay,0,26\r", {{0x800d8, 0, 26.0f}}},
      {":gdevinfo,0,'VRO',3,'SN1'\r", {{0x1000000, 0, "VRO"}, {0x1000008, 0, 3.0f}, {0x1000020, 0, "SN1"}}},
      {":gdevid,0,9,'Desk'\r", {{0x1000028, 0, 9.0f}, {0x1000038, 0, "Desk"}}},
      {"%sdevid,9,'Desk'\r", {{0x1000028, 0, 9.0f}, {0x1000038, 0, "Desk"}}},
      {":gip,0,1,'10.0.0.2','255.0.0.0','10.0.0.1','AABBCCDDEEFF'\r",
       {{0x800a8, 0, 1.0f},
        {0x800b0, 0, "10.0.0.2"},
        {0x800b8, 0, "255.0.0.0"},
        {0x800c0, 0, "10.0.0.1"},
        {0x800c9, 0, "AABBCCDDEEFF"}}},
      {":gbkip,0,1,'10.1.0.2','255.0.0.0','10.1.0.1','10.1.0.9','AABBCCDDEE01'\r",
       {{0x800a8, 1, 1.0f},
        {0x800b0, 1, "10.1.0.2"},
        {0x800b8, 1, "255.0.0.0"},
        {0x800c0, 1, "10.1.0.1"},
        {0x800c8, 1, "10.1.0.9"},
        {0x800c9, 1, "AABBCCDDEE01"},
        {0x1000060, 16, "AABBCCDDEE01"}}},
      {":gbksecip,0,1,'10.3.0.2','255.0.0.0','10.3.0.1','10.3.0.9','AABBCCDDEE03'\r",
       {{0x800a8, 2, 1.0f},
        {0x800b0, 2, "10.3.0.2"},
        {0x800b8, 2, "255.0.0.0"},
        {0x800c0, 2, "10.3.0.1"},
        {0x800c8, 2, "10.3.0.9"},
        {0x800c9, 2, "AABBCCDDEE03"}}},
      {":gcdntip,0,2,1,'10.2.0.2','255.0.0.0','10.2.0.1','10.2.0.9','AABBCCDDEE02'\r",
       {{0x800a8, 5, 1.0f},
        {0x800b0, 5, "10.2.0.2"},
        {0x800b8, 5, "255.0.0.0"},
        {0x800c0, 5, "10.2.0.1"},
        {0x800c8, 5, "10.2.0.9"},
        {0x800c9, 5, "AABBCCDDEE02"}}},
      {":gcdntsecip,0,2,1,'10.4.0.2','255.0.0.0','10.4.0.1','10.4.0.9','AABBCCDDEE04'\r",
       {{0x800a8, 6, 1.0f},
        {0x800b0, 6, "10.4.0.2"},
        {0x800b8, 6, "255.0.0.0"},
        {0x800c0, 6, "10.4.0.1"},
        {0x800c8, 6, "10.4.0.9"},
        {0x800c9, 6, "AABBCCDDEE04"}}},
      {":gbkname,0,'Dante-Main'\r", {{0x800d0, 0, "Dante-Main"}}},
      {":gcdntname,0,3,'Card3'\r", {{0x800d0, 3, "Card3"}}},
      {":gswmodeip,0,1\r", {{0x800d2, 0, 1.0f}}},
      {":gcswmodeip,0,2,1\r", {{0x800d2, 2, 1.0f}}},
      {":gbklock,0,1\r", {{0x800d7, 0, 1.0f}}},
      {":gcdntlock,0,4,1\r", {{0x800d7, 4, 1.0f}}},
      {":gbkdomain,0,1,2,3\r", {{0x80108, 0, 1.0f}, {0x80109, 0, 2.0f}, {0x8010a, 0, 3.0f}}},
      {":gcdntdomain,0,2,1,3,2\r", {{0x80108, 2, 1.0f}, {0x80109, 2, 3.0f}, {0x8010a, 2, 2.0f}}},
      {":gsrenaip,0,1\r", {{0x800d1, 0, 1.0f}}},
      {":gcsrenaip,0,3,1\r", {{0x800d1, 3, 1.0f}}},
      {":gcsrcenaip,0,3,1\r", {{0x8010b, 3, 1.0f}}},
      {":gprefmastip,0,'localhost',1\r", {{0x800d6, 0, 1.0f}}},
      {":gcprefmastip,0,2,1\r", {{0x800d6, 2, 1.0f}}},
      {":gdprefmastip,0,1\r", {{0x800d6, 0, 1.0f}}},
      {":gframeip,0,'localhost',16\r", {{0x800d4, 0, 16.0f}}},
      {":gcframeip,0,2,32\r", {{0x800d4, 2, 32.0f}}},
      {":gdframeip,0,64\r", {{0x800d4, 0, 64.0f}}},
      {":glatencyip,0,'localhost',2000\r", {{0x800d3, 0, 2000.0f}}},
      {":gclatencyip,0,2,1000\r", {{0x800d3, 2, 1000.0f}}},
      {":gdlatencyip,0,500\r", {{0x800d3, 0, 500.0f}}},
      {":gmaxlatencyip,0,'localhost',5000\r", {{0x800d5, 0, 5000.0f}}},
      {":gcmaxlatencyip,0,2,4000\r", {{0x800d5, 2, 4000.0f}}},
      {":gdmaxlatencyip,0,3000\r", {{0x800d5, 0, 3000.0f}}},
      {":grtcapsip,0,'localhost',64,32,16,8\r",
       {{0x80118, 0, 64.0f}, {0x80119, 0, 32.0f}, {0x8011a, 0, 16.0f}, {0x8011b, 0, 8.0f}}},
      {":gcrtcapsip,0,2,64,32,16,8\r",
       {{0x80118, 2, 64.0f}, {0x80119, 2, 32.0f}, {0x8011a, 2, 16.0f}, {0x8011b, 2, 8.0f}}},
      {":gdrtcapsip,0,64,32,16,8\r",
       {{0x80118, 0, 64.0f}, {0x80119, 0, 32.0f}, {0x8011a, 0, 16.0f}, {0x8011b, 0, 8.0f}}},
      {":gdcifstatus,0,2,aS\r", {{0x8010c, 1, 2.0f}}},
      {":gdcifrate,0,2,4\r", {{0x8010d, 1, 3.0f}}},
      {":gdcifchan,0,2,64\r", {{0x8010e, 1, 64.0f}}},
      {":gpciechan,0,128\r", {{0x80110, 0, 128.0f}}},
      {":gmaster,0,1\r", {{0x1000088, 0, 1.0f}}},
      {":gremote,0,1\r", {{0x1000089, 0, 1.0f}}},
  };
}

// Two ways of folding indexes occur here. Where the unit's own ports come first, the key is
// 2*first + second: ":gcmadiinmode,0,1,2,1" gives 4 and ":gcmadioutmode,0,2,1,..." gives 5. Where
// the family starts with the indexed ports, both count from 0: ":gcifstatus,0,2,2,E" gives (2-1)*2
// + 1 = 3. Labels of interfaces follow neither rule; on a Varro numbers 1, 3 and 9 go to keys 0,
// 19 and 9.
std::vector<SReplyCase> ClockSyncAndInterfaces() {
  // Rate codes are not simply shifted: 3, 4 and 5 become 2, 3 and 4, codes 7 and 8 become 8 and 9,
  // and 9 and 10 become 6 and 7. Of the status letters the last known one wins, so "aS" is 2, "Sa"
  // is 1 and "xSE" is 3. In ":gmadioutmode" the middle one of the three values is stored inverted
  // in 0x80038: 0 gives 1, and 1 gives 0.
  return {
      {":ggenrate,0,7\r", {{0x80000, 0, 8.0f}}},
      {":ggenrate,0,3\r", {{0x80000, 0, 2.0f}}},
      {":sgenrate,0,8\r", {{0x80000, 0, 9.0f}}},
      {":ggenrate,0,9\r", {{0x80000, 0, 6.0f}}},
      {":ggenrate,0,10\r", {{0x80000, 0, 7.0f}}},
      {":gactrate,0,5\r", {{0x80098, 0, 4.0f}}},
      {":grateadptsrc,0,3\r", {{0x80028, 0, 2.0f}}},
      {":gwclkout,0,1\r", {{0x80010, 0, 1.0f}}},
      // The source of the smallest positive priority becomes the sync input.
      {":gsyncprio,0,2,5\r", {{0x80020, 1, 5.0f}, {0x80008, 0, 1.0f}}},
      {":gsyncstat,0,9,1\r", {{0x80090, 0, 1.0f}}},
      {":gsyncterm,0,1\r", {{0x80018, 0, 1.0f}}},
      {":gmaininpstatus,0,3,aS\r", {{0x800e0, 2, 2.0f}}},
      {":gmaininpstatus,0,3,Sa\r", {{0x800e0, 2, 1.0f}}},
      {":gmaininpstatus,0,3,xSE\r", {{0x800e0, 2, 3.0f}}},
      {":gmaininprate,0,3,7\r", {{0x800e1, 2, 8.0f}}},
      {":gmadiinmode,0,2,1\r", {{0x80060, 1, 1.0f}}},
      {":gcmadiinmode,0,1,2,1\r", {{0x80060, 4, 1.0f}}},
      {":gmadioutmode,0,1,1,0,1\r", {{0x80068, 0, 1.0f}, {0x80040, 0, 1.0f}, {0x80038, 0, 1.0f}}},
      {":gcmadioutmode,0,2,1,1,1,1\r", {{0x80068, 5, 1.0f}, {0x80040, 5, 1.0f}, {0x80038, 5, 0.0f}}},
      {":gmadidsdmode,0,1,2\r", {{0x80069, 0, 2.0f}}},
      {":gcmadidsdmode,0,1,1,2\r", {{0x80069, 3, 2.0f}}},
      {":gmadiinchan,0,1,64\r", {{0x8006a, 0, 64.0f}}},
      {":gcifinchan,0,1,2,56\r", {{0x8006a, 4, 56.0f}}},
      {":gcmadirxsrcena,0,1,1,1\r", {{0x8006b, 3, 1.0f}}},
      {":gcmaditxsrcmode,0,1,2,1,3\r", {{0x8006c, 4, 1.0f}, {0x8006d, 4, 2.0f}}},
      {":gcifstatus,0,2,2,E\r", {{0x80073, 3, 3.0f}}},
      {":gcifrate,0,1,2,9\r", {{0x80075, 1, 6.0f}}},
      {":goptmode,0,2,3\r", {{0x80070, 1, 3.0f}}},
      {":gcifmode,0,1,2\r", {{0x80070, 2, 2.0f}}},
      {":goptred,0,1,2\r", {{0x80071, 0, 1.0f}, {0x80072, 0, 2.0f}}},
      {":gcifred,0,3,1,2\r", {{0x80071, 3, 1.0f}, {0x80072, 3, 2.0f}}},
      {":goptinact,0,2,1\r", {{0x80074, 1, 1.0f}}},
      {":gcifinact,0,1,2,1\r", {{0x80074, 3, 1.0f}}},
      {":goptfastmode,0,1\r", {{0x80076, 0, 1.0f}}},
      {":gphdmode,0,1,2,3\r", {{0x80078, 0, 1.0f}, {0x80080, 0, 2.0f}, {0x80080, 1, 3.0f}}},
      {":gcphdmode,0,2,1,3,4\r", {{0x80078, 2, 1.0f}, {0x80080, 4, 3.0f}, {0x80080, 5, 4.0f}}},
      {":gdlcifstatus,0,1,2,a\r", {{0x80081, 1, 1.0f}}},
      {":gdlcifrate,0,2,1,7\r", {{0x80082, 2, 8.0f}}},
      {":gzellinkcon,0,2,'ZS1',5,'Zname','ZT',3,'Zlabel'\r",
       {{0x80128, 1, "ZS1"},
        {0x80129, 1, 5.0f},
        {0x8012a, 1, "Zname"},
        {0x8012b, 1, "ZT"},
        {0x8012c, 1, 3.0f},
        {0x8012d, 1, "Zlabel"}}},
      {":gaeschstat,0,1\r", {{0x80100, 0, 1.0f}}},
      {":gaesrxsrcena,0,2,3,1\r", {{0x80101, 10, 1.0f}}},
      {":gaesinpstatus,0,2,3,S\r", {{0x80102, 10, 2.0f}}},
      {":gaesinprate,0,2,3,4\r", {{0x80103, 10, 3.0f}}},
      {":gadatinmode,0,2,1\r", {{0x80120, 1, 1.0f}}},
      {":gadatoutmode,0,2,1\r", {{0x80121, 1, 1.0f}}},
      {":gcuradatinmode,0,2,1\r", {{0x80122, 1, 1.0f}}},
      {":giflabel,0,3,'If3'\r", {{0x180038, 19, "If3"}}, L"Ralda"},
      {":giflabel,0,3,'If3'\r", {{0x180038, 19, "If3"}}, L"Varro"},
      {":giflabel,0,1,'If1'\r", {{0x180038, 0, "If1"}}, L"Varro"},
      {":giflabel,0,1,'If1'\r", {{0x180038, 1, "If1"}}, L"Ralda"},
      {":siflabel,0,2,'If2'\r", {{0x180038, 1, "If2"}}, L"Lumet"},
      {":giflabel,0,5,'If5'\r", {{0x180038, 4, "If5"}}, L"Selva"},
      {":giflabel,0,9,'If9'\r", {{0x180038, 9, "If9"}}, L"Varro"},
      {":gsdiiflabel,0,1,2,'SDI'\r", {{0x180038, 59, "SDI"}}},
      {":gciflabel,0,1,2,'Card'\r", {{0x180038, 26, "Card"}}},
      {":gdlciflabel,0,1,2,'DL'\r", {{0x180038, 3, "DL"}}},
      {":gsinefreq,0,1000\r", {{0x80130, 0, 1000.0f}}},
      {":gsinelev,0,-18.50\r", {{0x80131, 0, -18.5f}}},
      {":gpsustatus,0,2,1\r", {{0x800e8, 1, 1.0f}}},
      {":gfanstatus,0,1,2\r", {{0x800f0, 0, 2.0f}}},
  };
}

// Analogue boards have eight keys each, so board 2, channel 3 is key 10. The line outputs of
// ":gltdaoutlevel" keep their number as key, because key 0 belongs to the monitor output and 17
// onwards to the headphones, whereas ":gltdacardet" counts from 0. For
// ":gsdirxaudstat,0,1,2,2,..." the four rows start at (2-1)*16 + (2-1)*4 = 20, and a leading 0
// before the four values stores 0 in all of them.
std::vector<SReplyCase> Boards() {
  // Microphone levels are mirrored around 3: a reported 12.50 is stored as 3 - 12.5 = -9.5, and
  // -5.00 as 8. Line levels stay as they are. The instrument level shifts in opposite directions
  // on the two kinds of input: 0.00 becomes 3 for ":gadinstlevel" and -3 for ":gltadinstlevel".
  // ":gltadinpmode" stores its mode plus one, ":gadinpmode" stores it unchanged.
  return {
      {":gadbrdtype,0,3,1\r", {{0x10070, 2, 1.0f}}},
      {":gadinpmode,0,2,3,2\r", {{0x10008, 10, 2.0f}}},
      {":gadmiclevel,0,2,3,12.50\r", {{0x10010, 10, -9.5f}}},
      {":sadmiclevel,0,2,3,-5.00\r", {{0x10010, 10, 8.0f}}},
      {":gadlinelevel,0,1,1,18.25\r", {{0x10048, 0, 18.25f}}},
      {":gadinstlevel,0,1,1,0.00\r", {{0x10011, 0, 3.0f}}},
      {":gadmute,0,2,3,1\r", {{0x10038, 10, 1.0f}}},
      {":gadphanpow,0,2,3,1\r", {{0x10020, 10, 1.0f}}},
      {":gadphase,0,2,3,1\r", {{0x10028, 10, 1.0f}}},
      {":gadsigdet,0,2,3,1\r", {{0x10050, 10, 1.0f}}},
      {":gadovldet,0,2,3,1\r", {{0x10058, 10, 1.0f}}},
      {":gadgrp,0,2,3,4\r", {{0x10078, 10, 4.0f}}},
      {":gltadinpmode,0,2,0\r", {{0x10008, 1, 1.0f}}},
      {":gltadmiclevel,0,1,12.50\r", {{0x10010, 0, -9.5f}}},
      {":gltadinstlevel,0,1,0.00\r", {{0x10011, 0, -3.0f}}},
      {":gltadlinelevel,0,2,20.00\r", {{0x10048, 1, 20.0f}}},
      {":gltadmute,0,2,1\r", {{0x10038, 1, 1.0f}}},
      {":gltadphanpow,0,2,1\r", {{0x10020, 1, 1.0f}}},
      {":gltadphase,0,2,1\r", {{0x10028, 1, 1.0f}}},
      {":gltmiclink,0,1\r", {{0x10009, 0, 1.0f}}},
      {":gdaoutlevel,0,1,2,-6.50\r", {{0x20008, 1, -6.5f}}},
      {":gdamute,0,1,2,1\r", {{0x20010, 1, 1.0f}}},
      {":gdasigdet,0,1,2,1\r", {{0x20020, 1, 1.0f}}},
      {":gdaovldet,0,1,2,1\r", {{0x20028, 1, 1.0f}}},
      {":gdacardet,0,1,2,1\r", {{0x20030, 1, 1.0f}}},
      {":gdadsdfilter,0,2,1\r", {{0x20018, 1, 1.0f}}},
      {":gltdaoutlevel,0,3,4.00\r", {{0x20008, 3, 4.0f}}},
      {":gltdamute,0,3,1\r", {{0x20010, 3, 1.0f}}},
      {":gltdacardet,0,3,1\r", {{0x20030, 2, 1.0f}}},
      {":gltdagain,0,1\r", {{0x20009, 0, 1.0f}}},
      {":gmondaoutlevel,0,-2.00\r", {{0x20008, 0, -2.0f}}},
      {":gmondamute,0,1\r", {{0x20010, 0, 1.0f}}},
      {":ghpdaoutlevel,0,1,3.00\r", {{0x20008, 17, 3.0f}}},
      {":ghpdamute,0,1,1\r", {{0x20010, 17, 1.0f}}},
      {":ghpdafilt,0,2,1\r", {{0x20012, 18, 1.0f}}},
      {":gembena,0,2,1,1\r", {{0x30000, 2, 1.0f}}},
      {":gtxsrcrate,0,2,2,1\r", {{0x30008, 3, 1.0f}}},
      {":gembmode,0,1,2,3,1\r", {{0x30010, 6, 1.0f}}},
      {":grxsrcena,0,1,2,3,1\r", {{0x30018, 6, 1.0f}}},
      {":gsdirxaudrate,0,1,2,3,5\r", {{0x30039, 6, 5.0f}}},
      {":gsdirxstat,0,1,2,1,5,3\r", {{0x30020, 1, 1.0f}, {0x30028, 1, 5.0f}, {0x30030, 1, 3.0f}}},
      {":gsdirxaudstat,0,1,2,2,0,4,5,6,7\r",
       {{0x30038, 20, 0.0f}, {0x30038, 21, 0.0f}, {0x30038, 22, 0.0f}, {0x30038, 23, 0.0f}}},
      {":gsdirxaudstat,0,1,2,2,1,4,5,6,7\r",
       {{0x30038, 20, 4.0f}, {0x30038, 21, 5.0f}, {0x30038, 22, 6.0f}, {0x30038, 23, 7.0f}}},
  };
}

// Wide families reserve a fixed stride per outer index: ":gccross,0,2,3,7" is 2048 + 2 = 2050,
// ":gcbiquad,0,2,3,..." is 1024 + 2 = 1026, ":grtpreoutch,0,2,3,5" is 256 + 2 = 258 and
// ":grtpreinname,0,2,3,..." is 4 + 2 = 6. The replies without an outer index share the family
// above those keys: ":gbiquad,0,3,..." is 8192 + 2 and ":gdelay,0,3,..." is 1024 + 2.
std::vector<SReplyCase> RoutingDspPresetsPanel() {
  // The last two fields of the gain and sum replies go to the rows in reverse order of their ids:
  // ":ggain,0,1,4,2.00,1,0" puts 0 in 0x190020 and 1 in 0x190028. Colours are packed into one
  // number, 1, 2, 3 giving 0x010203 = 66051. ":gfpppmch" adds 2048 for the second bank, so 1,5 is
  // 2053. ":gledint", ":gkeymode" and ":grtprintrg" store their code less one.
  return {
      {":gcross,0,5,17\r", {{0x180010, 4, 17.0f}}},
      {":scross,0,6,18,0,0\r", {{0x180010, 5, 18.0f}}},
      {":scross,0,7,19\r", {{0x180010, 6, 19.0f}}},  // the set reply of the family: two fields
      {":glabel,0,0,3,'In3'\r", {{0x180028, 2, "In3"}}},
      {":slabel,0,1,3,'Out3'\r", {{0x180030, 2, "Out3"}}},
      {":ggain,0,0,4,-3.50,1,1\r", {{0x190000, 3, -3.5f}, {0x190008, 3, 1.0f}, {0x190010, 3, 1.0f}}},
      {":ggain,0,1,4,2.00,1,0\r", {{0x190018, 3, 2.0f}, {0x190020, 3, 0.0f}, {0x190028, 3, 1.0f}}},
      {":gsumcross,0,2,3,4,-1.50,1,0\r",
       {{0x190030, 1, 3.0f},
        {0x190038, 1, 4.0f},
        {0x190040, 1, -1.5f},
        {0x190048, 1, 0.0f},
        {0x190050, 1, 1.0f}}},
      {":gccross,0,2,3,7\r", {{0x190058, 2050, 7.0f}}},
      {":sccross,0,2,4,8\r", {{0x190058, 2051, 8.0f}}},
      {":sccross,0,2,5,9,0,0\r", {{0x190058, 2052, 9.0f}}},
      {":gcbiquad,0,2,3,8,'ABCDEF'\r", {{0x190089, 1026, "ABCDEF"}}},
      {":gbiquad,0,3,6,'0123'\r", {{0x190089, 8194, "0123"}}},
      {":gcsumcross,0,1,2,3,4,1.25,0,1\r",
       {{0x190090, 1, 3.0f},
        {0x190098, 1, 4.0f},
        {0x1900a0, 1, 1.25f},
        {0x1900a8, 1, 1.0f},
        {0x1900b0, 1, 0.0f}}},
      {":gcdelay,0,1,2,1500\r", {{0x19008a, 1, 1.5f}}},
      {":gdelay,0,3,2500\r", {{0x19008a, 1026, 2.5f}}},
      {":grtpreena,0,2,1\r", {{0x210000, 1, 1.0f}}},
      {":grtpresort,0,2,4\r", {{0x210001, 1, 4.0f}}},
      {":grtpreactin,0,2,3\r", {{0x210028, 1, 3.0f}}},
      {":grtpreactinst,0,2,1\r", {{0x210058, 1, 1.0f}}},
      {":grtprename,0,2,'Mix'\r", {{0x210008, 1, "Mix"}}},
      // A preset routing its third output has at least three channels.
      {":grtpreoutch,0,2,3,5\r", {{0x210010, 258, 5.0f}, {0x210070, 1, 3.0f}}},
      {":grtpreinch,0,1,2,3,9\r", {{0x210020, 258, 9.0f}}},
      {":grtpreinname,0,2,3,'In'\r", {{0x210018, 6, "In"}}},
      {":grtpretrgprio,0,2,3,1\r", {{0x210030, 6, 1.0f}}},
      {":grtprintrg,0,1,2,3,3,5,6\r", {{0x210038, 6, 2.0f}, {0x210040, 6, 5.0f}, {0x210048, 6, 6.0f}}},
      {":grtprintrgst,0,1,2,3,1\r", {{0x210050, 6, 1.0f}}},
      {":gkeymode,0,2,3,4\r", {{0x200000, 1, 2.0f}, {0x200008, 1, 4.0f}}},
      {":gkeystate,0,2,1\r", {{0x200010, 1, 1.0f}}},
      {":gledstate,0,2,1\r", {{0x200018, 1, 1.0f}}},
      {":gringledstate,0,2,1\r", {{0x200020, 1, 1.0f}}},
      {":gledint,0,3\r", {{0x200019, 0, 2.0f}}},
      {":gledcol,0,1,255,128,0\r", {{0x20001a, 0, 16744448.0f}}},
      {":sswledcol,0,2,1,2,3\r", {{0x20001b, 1, 66051.0f}}},
      {":grotcount,0,5\r", {{0x200028, 0, 5.0f}}},
      {":gfpppmch,0,2,1,5\r", {{0x200030, 1, 2053.0f}}},
      {":gfpppmch,0,2,0,5\r", {{0x200030, 1, 5.0f}}},
  };
}

// A list reply names the first index, then a count, then that many values for consecutive keys:
// ":lcross,0,3,2,7,8" fills keys 2 and 3.
std::vector<SReplyCase> Lists() {
  // Outer indexes come before the first index and use the strides of the single replies, so
  // ":lccross,0,2,1,2,5,6" starts at key 2048.
  return {
      {":lcross,0,3,2,7,8\r", {{0x180010, 2, 7.0f}, {0x180010, 3, 8.0f}}},
      {":llabel,0,1,2,2,'A','B'\r", {{0x180030, 1, "A"}, {0x180030, 2, "B"}}},
      {":lccross,0,2,1,2,5,6\r", {{0x190058, 2048, 5.0f}, {0x190058, 2049, 6.0f}}},
      // List delays are in microseconds like the single replies.
      {":lcdelay,0,1,1,2,1500,2000\r", {{0x19008a, 0, 1.5f}, {0x19008a, 1, 2.0f}}},
      {":ldelay,0,1,2,1500,250\r", {{0x19008a, 1024, 1.5f}, {0x19008a, 1025, 0.25f}}},
      {":lrtpreena,0,2,2,1,3\r", {{0x210000, 1, 1.0f}, {0x210000, 2, 3.0f}}},
      {":lrtpresort,0,1,1,5\r", {{0x210001, 0, 5.0f}}},
      {":lrtpreactin,0,1,1,5\r", {{0x210028, 0, 5.0f}}},
      {":lrtpreactinst,0,1,1,5\r", {{0x210058, 0, 5.0f}}},
      {":lrtprename,0,1,2,'P1','P2'\r", {{0x210008, 0, "P1"}, {0x210008, 1, "P2"}}},
      {":lrtpreoutch,0,2,3,2,4,5\r", {{0x210010, 258, 4.0f}, {0x210010, 259, 5.0f}, {0x210070, 1, 4.0f, 2}}},
      {":lrtpreinch,0,1,2,3,2,7,8\r", {{0x210020, 258, 7.0f}, {0x210020, 259, 8.0f}}},
      // The run of inputs continues into the next preset after four.
      {":lrtpreinname,0,1,4,2,'X','Y'\r", {{0x210018, 3, "X"}, {0x210018, 4, "Y"}}},
      {":lrtpretrgprio,0,1,2,2,3,4\r", {{0x210030, 1, 3.0f}, {0x210030, 2, 4.0f}}},
      {":lrtprintrgst,0,1,1,2,2,1,3\r", {{0x210050, 1, 1.0f}, {0x210050, 2, 3.0f}}},
  };
}

// Lines that store nothing: replies that change nothing, keys without rows, unknown sides,
// counts below 1, the error record, and lines that never reach the dispatcher.
std::vector<SReplyCase> NothingStored() {
  // With no rows listed nothing is seeded, and the test reduces to an empty buffer and zero value
  // announcements. The refused lines carry values such as 1 that would be a change if they were
  // stored. In the case beyond 32 bits the key would be 9999998 * 2048, about 20.5 billion, so it
  // has to be range checked before it is narrowed to u32.
  return {
      {":gtotopertime,0,1,2,3\r", {}},  {":galivetime,0,20\r", {}},
      {":salivetime,0,20\r", {}},       {":gpsuconf,0,1\r", {}},
      {":lsyncprio,0,1,2,3,4\r", {}},   {":lmaininprate,0,1,2,3,4\r", {}},
      {":lgain,0,1,2,3\r", {}},         {":error,0\r", {}},
      {":gadmute,0,1,2\r", {}},      // the error record
      {":nosuchcommand,0,1\r", {}},  // the error record
      {":gcross,0,0,5\r", {}},       // key -1
      {":gadmute,0,0,1,1\r", {}},    // key -8
      {":gadmute,0,9,1,1\r", {}},    // key 64: no such row
      {":glabel,0,2,3,'X'\r", {}},      {":ggain,0,2,4,2.00,1,0\r", {}},
      {":llabel,0,2,1,1,'X'\r", {}},    {":lcross,0,1,0\r", {}},
      {":gccross,0,9999999,1,1\r", {}},  // a key beyond 32 bits
      {":gadmute,5,2,3,1\r", {}},        // an error status
      {"?gadmute,2,3\r", {}},            // a request of the unit: the value field is missing
      {":gchpdamute,0,1,2,1\r", {}},     // the board has no type text
  };
}

// Joins the groups into one vector. The position in it becomes the number in the test name, so a
// case inserted in an early group renumbers those after it.
std::vector<SReplyCase> All() {
  std::vector<SReplyCase> all;
  // The elements of a braced list are const, so each group is copied out of it; the temporary
  // vectors live until the loop ends.
  for (auto part : {UnitAndNetwork(), ClockSyncAndInterfaces(), Boards(), RoutingDspPresetsPanel(), Lists(),
                    NothingStored()})
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The generator builds names from the index and the command, the first case becoming
// "0_gsystemdelay".
INSTANTIATE_TEST_SUITE_P(VarroReplies, ReplyTable, ::testing::ValuesIn(All()), [](const auto& info) {
  // gtest requires unique names, and commands such as ":ggenrate" occur several times, so the
  // index comes first.
  std::string name = std::to_string(info.index) + "_";
  // Starts behind the prefix character and stops at the first comma, because gtest names may hold
  // just letters, digits and underscores.
  for (const char* p = info.param.line + 1; *p && *p != ','; ++p) name += *p;
  return name;
});

// ---- Replies whose effect depends on other rows or goes elsewhere ----

TEST(VarroReplies, AnnouncedOnceAndNotAgain) {
  TestUnit u(L"Varro");
  u.ActivateAll();
  // Three lines in one delivery with the same value; the '%' form leaves out the status field, so
  // its first number is already the board.
  u.Feed(":gadmute,0,2,3,1\r:gadmute,0,2,3,1\r%sadmute,2,3,1\r");
  EXPECT_EQ(u.Announced(u.Row(0x10038, 10)), 1);
  // The total of one shows that the repeats raise no event of another kind either.
  EXPECT_EQ(u.observer.events.size(), 1u);
  EXPECT_EQ(u.observer.events[0].value, 1.0f);
  // The '!' form carries a status like the ':' form. The value differs from the stored 1, so this
  // line is announced.
  u.Feed("!sadmute,0,2,3,0\r");
  EXPECT_EQ(u.Value(0x10038, 10), 0.0f);
  EXPECT_EQ(u.Announced(u.Row(0x10038, 10)), 2);
}

// Nothing is activated here, so the mute reply is dropped and its row keeps 0, while the device id
// and name are stored all the same.
TEST(VarroReplies, InactiveRowsTakeOnlyForcedReplies) {
  TestUnit u(L"Varro");
  u.Feed(":gadmute,0,2,3,1\r:gdevid,0,4,'Forced'\r");
  EXPECT_EQ(u.Value(0x10038, 10), 0.0f);
  EXPECT_EQ(u.Value(0x1000028), 4.0f);
  EXPECT_EQ(u.Text(0x1000038), L"Forced");
}

// The set reply ends before the address field that the get reply has. The row is emptied instead
// of keeping the earlier text, which might no longer belong to the new settings. The rows are not
// activated, so these replies have to be forced ones.
TEST(VarroReplies, SetIpReplyBlanksTheMacAddress) {
  TestUnit u(L"Varro");
  u.Feed(":gip,0,0,'10.0.0.2','255.0.0.0','10.0.0.1','AABBCCDDEEFF'\r");
  EXPECT_EQ(u.Text(0x800c9), L"AABBCCDDEEFF");
  u.Feed(":sip,0,1,'10.0.0.3','255.0.0.0','10.0.0.1'\r");
  EXPECT_EQ(u.Text(0x800c9), L"");
  EXPECT_EQ(u.Text(0x800b0), L"10.0.0.3");
  u.Feed(":sbkip,0,1,'10.1.0.3','255.0.0.0','10.1.0.1','10.1.0.9'\r");
  EXPECT_EQ(u.Text(0x800c9, 1), L"");
  // The copy kept under key 16 has to follow the address row of the same reply.
  EXPECT_EQ(u.Text(0x1000060, 16), L"");
}

// Pairs are written as "name: version" and joined with ", ". A pair without a version adds no text
// but keeps its separator, which gives the leading comma in two cases. The count field does not
// limit the pairs: the last line says 2, carries six and shows five, the most that are joined.
TEST(VarroReplies, SwVersionJoinsItsPairs) {
  struct {
    const char* line;
    const wchar_t* text;
  } cases[] = {
      {":gswver,0,2,'cpufw','2.3.1.5','fpga','1.0.0.7'\r", L"cpufw: 2.3.1.5, fpga: 1.0.0.7"},
      {":gswver,0,2,'','','fpga','1.0.0.7'\r", L", fpga: 1.0.0.7"},
      {":gswver,0,2,'cpufw','','fpga','1.0.0.7'\r", L", fpga: 1.0.0.7"},
      {":gswver,0,2\r", L""},
      {":gswver,0,2,'a','1','b','2','c','3','d','4','e','5','f','6'\r", L"a: 1, b: 2, c: 3, d: 4, e: 5"},
  };
  for (const auto& c : cases) {
    // A new unit for each line, so that the case expecting an empty text cannot pick up the text
    // of the one before.
    TestUnit u(L"Ralda");
    u.Feed(c.line);
    EXPECT_EQ(u.Text(0x1000068, 0), c.text) << c.line;
  }
}

// These replies are stored only if the board's type text is longer than six characters. The same
// line is therefore fed twice, with a short text and then with a long one.
TEST(VarroReplies, HeadphoneChannelsOfABoardWithAType) {
  TestUnit u(L"Vesko");
  u.ActivateAll();
  *u.adapter->StoredText(u.Row(0x1000058, 8)) = L"123456";  // board 2: six characters are no part number
  u.Feed(":gchpdamute,0,2,3,1\r");
  EXPECT_EQ(u.Value(0x20010, 10), 0.0f);
  *u.adapter->StoredText(u.Row(0x1000058, 8)) = L"1234567 HP";
  // All three commands use the key of board and channel: board 2 with channels 3, 4 and 5 gives
  // 10, 11 and 12.
  u.Feed(":gchpdamute,0,2,3,1\r:gchpdaoutlevel,0,2,4,-1.50\r:schpdafilt,0,2,5,1\r");
  EXPECT_EQ(u.Value(0x20010, 10), 1.0f);
  EXPECT_EQ(u.Value(0x20008, 11), -1.5f);
  EXPECT_EQ(u.Value(0x20012, 12), 1.0f);
}

// While a Selva's "DA 6dB Gain" is on its line outputs (keys 1 .. 16) read 6 dB above the level
// the unit holds and reports. Whatever the order of the host's writes and the unit's lines, every
// value announced for such a row is the row as a read shows it: a line answering an older write
// that comes after a newer one, and a level the unit changed by itself, are announced converted.
TEST(VarroReplies, LevelsConvertedByAnotherRowAreAnnouncedAsTheyRead) {
  // A step is a write by the host (the value as read) or a line of the unit (the level it holds).
  using Step = std::variant<float, const char*>;
  // Each case lists its steps in order and the exact series of values expected. An answer that
  // reads the same as the current value adds nothing to that series: 11.25 + 6 = 17.25 after a
  // write of 17.25 is silent, whereas a late 9.50 reads 15.5 and is announced.
  struct Case {
    const char* name;
    const char* gain;  // the unit's report of its "DA 6dB Gain"
    // Keys 1 to 16 are converted; the cases with 0 and 17 sit just outside that range and must
    // come through unchanged, even with the gain on.
    u32 key;
    std::vector<Step> steps;
    // Holds values as read, never the raw level of the unit, and must not be empty because its
    // last entry is compared with a final read.
    std::vector<float> announced;  // the row's event-0 values, the writes' included
  } cases[] = {
      {"an answer after its write", ":gltdagain,0,1\r", 4, {17.25f, "!sltdaoutlevel,0,4,11.25\r"}, {17.25f}},
      {"two writes, then their answers",
       ":gltdagain,0,1\r",
       4,
       {15.5f, 17.25f, "!sltdaoutlevel,0,4,9.50\r", "!sltdaoutlevel,0,4,11.25\r"},
       {15.5f, 17.25f, 15.5f, 17.25f}},
      {"an older answer between a write and its own",
       ":gltdagain,0,1\r",
       12,
       {15.5f, "!sltdaoutlevel,0,12,9.50\r", 17.25f, "!sltdaoutlevel,0,12,9.50\r",
        "!sltdaoutlevel,0,12,11.25\r"},
       {15.5f, 17.25f, 15.5f, 17.25f}},
      {"the unit's own change, then a write",
       ":gltdagain,0,1\r",
       16,
       {"!sltdaoutlevel,0,16,-3.00\r", 17.25f, "!sltdaoutlevel,0,16,11.25\r"},
       {3.0f, 17.25f}},
      {"a read answer", ":gltdagain,0,1\r", 1, {":gltdaoutlevel,0,1,-3.00\r"}, {3.0f}},
      {"gain off",
       ":gltdagain,0,0\r",
       4,
       {15.5f, 17.25f, "!sltdaoutlevel,0,4,15.50\r", "!sltdaoutlevel,0,4,17.25\r"},
       {15.5f, 17.25f, 15.5f, 17.25f}},
      {"the monitor output",
       ":gltdagain,0,1\r",
       0,
       {-2.5f, -1.5f, "!smondaoutlevel,0,-2.50\r", "!smondaoutlevel,0,-1.50\r"},
       {-2.5f, -1.5f, -2.5f, -1.5f}},
      {"a headphone output", ":gltdagain,0,1\r", 17, {"!shpdaoutlevel,0,1,-2.50\r"}, {-2.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestUnit u(L"Selva");
    u.ActivateAll();
    // Fed before the events are cleared, so that anything the gain change itself announces does
    // not count as part of the steps.
    u.Feed(c.gain);
    const u32 row = u.Row(0x20008, c.key);
    IKvParams* params = u.master->params;
    u.observer.events.clear();
    for (const Step& s : c.steps) {
      // A float is a write by the host and has to be accepted; a text is fed as a line from the
      // unit.
      if (const float* v = std::get_if<float>(&s))
        EXPECT_EQ(params->SetValue(row, *v, nullptr, 0, false, 0, 0, false, false), KV_OK) << *v;
      else
        u.Feed(std::get<const char*>(s));
    }
    std::vector<float> announced;
    // Filtered by row, since a step may raise events for other rows or of other kinds.
    for (const unit_test::ParEvent& e : u.observer.events)
      if (e.event == PE_VALUE && e.index == row) announced.push_back(e.value);
    // Exact equality works because the levels are multiples of 0.25, which a float holds exactly,
    // also after 6 is added.
    EXPECT_EQ(announced, c.announced);
    // Reads through the same interface the host uses, so the conversion is applied on this path as
    // well.
    float read = 0.0f;
    ASSERT_EQ(params->GetValue(row, &read, nullptr), KV_OK);
    EXPECT_EQ(read, c.announced.back()) << "the last value announced is what a read shows";
  }
}

// The step numbers go to the registered callback in the order received and store nothing in a row.
TEST(VarroReplies, ProgressOfFirmwareSteps) {
  TestUnit u(L"Varro");
  unit_test::RecordingProgress progress;
  u.master->guiParams->SetProgCallback(&progress);
  u.Feed(":sprog,0,2\r:sprog,0,1\r");
  EXPECT_EQ(progress.calls, (std::vector<std::pair<bool, int>>{{false, 2}, {false, 1}}));
}

// Two ticks pass without any line from the unit; the answer to the alive request then sets the
// count of silent ticks back to 0.
TEST(VarroReplies, AliveAnswerResetsSilentTicks) {
  TestUnit u(L"Varro");
  u.adapter->Tick();
  u.adapter->Tick();
  u.Feed(":aliverequest,0\r");
  EXPECT_EQ(u.adapter->SilentTicks(), 0u);
}

// Each value arriving clears its row from the values still expected.
TEST(VarroReplies, ValuesClearTheirPendingRows) {
  TestUnit u(L"Varro");
  // Four crosspoint rows and one mute row are active, which makes the five values awaited after
  // RequestAllParams.
  for (u32 k = 0; k < 4; ++k) u.Activate(0x180010, k);
  u.Activate(0x10038, 10);
  u.engine->RequestAllParams();
  EXPECT_EQ(u.engine->RowsPendingCount(), 5u);
  // A list clears one pending row per value: keys 0 and 1 arrive, so 5 becomes 3.
  u.Feed(":lcross,0,1,2,5,6\r");
  EXPECT_EQ(u.engine->RowsPendingCount(), 3u);
  u.Feed(":gcross,0,3,1\r");  // an unchanged value counts as well
  u.Feed(":gcross,0,3,1\r");
  // Both lines hit key 2. The first clears it and the second must not count again, so one row
  // goes, not two.
  EXPECT_EQ(u.engine->RowsPendingCount(), 2u);
  // The mute row already holds 0, so this reply changes nothing there, yet it has to clear the
  // row; otherwise the unit would never be seen as completely read.
  u.Feed(":gcross,0,4,0\r:gadmute,0,2,3,0\r");
  EXPECT_FALSE(u.engine->HasRowsPending());
  // The data flag is expected once no row is pending any more.
  EXPECT_EQ(u.adapter->StatusFlags() & US_DATA, US_DATA);
}

// Calls the helpers directly for the edge values the reply table does not reach.
TEST(VarroReplies, Conversions) {
  using namespace varro_reply;
  EXPECT_EQ(RateCode(7), 8.0f);
  EXPECT_EQ(RateCode(1), 0.0f);
  // Code 0 falls below the first stored value and gives -1.
  EXPECT_EQ(RateCode(0), -1.0f);
  EXPECT_EQ(StatusLetters("aS"), 2.0f);
  // Without a known letter the result is 0.
  EXPECT_EQ(StatusLetters("xyz"), 0.0f);
  // The E in fifth place is cut off, which leaves the a, worth 1.
  EXPECT_EQ(StatusLetters("abcdE"), 1.0f);  // only the first four count
  // The sign is a field of its own because a whole part of 0 cannot carry it: 1, 0, 5 is -(0 +
  // 5/100).
  EXPECT_EQ(Fixed({1, 0, 5}), -0.05f);
  EXPECT_EQ(Fixed({0, 12, 50}), 12.5f);
  // Negative hundredths are simply added, 1 - 0.05 = 0.95.
  EXPECT_EQ(Fixed({0, 1, -5}), 0.95f);
  // A fourth argument of -1 means that the three components are used.
  EXPECT_EQ(PackColour(255, 128, 0, -1), 0xFF8000);
  // Any colour given as the fourth argument replaces the components, with its bytes in reverse
  // order: 00 FF 80 becomes 80 FF 00.
  EXPECT_EQ(PackColour(255, 255, 255, 0x00FF80), 0x80FF00);
}

}  // namespace
