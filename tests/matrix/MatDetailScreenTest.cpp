// Screens of the whole detail pane: strips, bands and grid of a block pair, as a user sees them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatTestSupport.h"
#include "gui/matrix/MatDet.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvVertSlider.h"

using namespace guitest;
using namespace mattest;

namespace {

// A narrow-card router: a DA output block (1) of 24 outputs on card 1, a MADI coaxial input block
// (24) of 64 channels and an SDI input block (2) of 128 channels on cards 1 and 2.
struct DetailRouter : CRoutingUnit {
  DetailRouter() {
    Add(CMatDet::kModelText, 0, 0, L"Mesko");
    const u32 out = Add(CMatDet::kOutputBlocks, 0), in = Add(CMatDet::kInputBlocks, 0);
    rows[out].max = rows[in].max = 57;
    for (unsigned b = 0; b < 58; ++b) {
      const std::wstring name = b == 1 ? L"DA" : b == 2 ? L"SDI" : b == 24 ? L"MADI coax" : L"Block";
      rows[out].options.push_back(name);
      rows[in].options.push_back(name);
    }
    for (u32 k = 0; k < 24; ++k) {
      Add(CMatDet::kOutputBlockOf, k, 1);
      // Routed from the MADI block (codes 1101..), from the SDI block, or not at all.
      const float source = k % 6 == 5 ? 0 : k % 6 == 4 ? float(65 + k) : float(1101 + (k * 5) % 64);
      crossRows.push_back(Add(CMatrix::kCrossPoint, k, source));
      SetLabel(CMatrix::kOutputLabel, k, k < 8 ? L"Mon " + std::to_wstring(k + 1) : L"");
    }
    for (u32 k = 0; k < 64; ++k) {
      Add(CMatDet::kInputBlockOf, 1100 + k, 24);
      static const wchar_t* names[] = {L"Kick", L"Snare", L"Hat", L"Tom", L"OH L", L"OH R", L"Bass", L"Gtr"};
      SetLabel(CMatrix::kInputLabel, 1100 + k, k < 8 ? names[k] : L"");
    }
    for (u32 k = 64; k < 192; ++k) Add(CMatDet::kInputBlockOf, k, 2);
    Add(CMatDet::kIfaceLabel, 19 + 0, 0, L"FOH");
    Add(0x800e0, 10, 0);  // MADI coax connected
    Add(0x8006a, 0, 56);  // carrying 56 channels
    for (u32 k = 32; k < 96; ++k) Add(0x30038, k, k % 16 == 9 ? 0 : 1);
    const u32 rate = Add(CMatDet::kInputRate, 10, 1);
    rows[rate].options = {L"44.1 kHz", L"48 kHz"};
    rows[rate].max = 1;
    locks.assign(rows.size(), 0);
    locks[crossRows[2]] = 256;
    locks[crossRows[9]] = 3;
  }
  std::vector<u32> crossRows;
};

struct DetailFixture : SkinFixture {
  explicit DetailFixture(int setting) : SkinFixture(1, 720, setting > 32 ? 1460 : 820) {
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = FakeUnitObject();
    editor.setting = setting;
    pane = owned(new CMatDet(frame, &editor));
    pane->SetOrigin(CPoint(10, 10));
  }
  // Two meter blocks: every shown channel a level by its position.
  void Meter() {
    for (int r = 0; r < 2; ++r) {
      for (unsigned c = 0; c < 2048; ++c) {
        editor.meterA[c].level = -float((c * 7) % 60) - r;
        editor.meterB[c].level = -float((c * 11) % 50) - r;
      }
      pane->GetInputStrip()->UpdateMeters();
      pane->GetOutputStrip()->UpdateMeters();
    }
  }
  DetailRouter unit;
  CHost editor;
  SharedPointer<CMatDet> pane;
};

}  // namespace

TEST(MatrixDetailScreen, MadiInputsAgainstDaOutputs) {
  DetailFixture f(32);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->ShowBlock(true, 1, 24);
  f.host->renderAll();
  f.Meter();
  // The hover cross over output 6 / input 3.
  f.host->mouseMoved(CPoint(10 + 168 + 6 * 20 + 10, 10 + 148 + 3 * 20 + 10));
  f.host->render();
  CMatChanBlck* in = f.pane->GetInputStrip();
  CMatChanBlck* out = f.pane->GetOutputStrip();
  EXPECT_EQ(in->GetEntry(0)->GetPanel()->GetName(), "Kick");
  EXPECT_EQ(in->GetChannelCount(), 56);
  EXPECT_EQ(out->GetEntry(2)->GetLockOwner(), 256);
  EXPECT_EQ(out->GetEntry(0)->GetUsage(), kMatUsedHere);
  EXPECT_EQ(out->GetEntry(4)->GetUsage(), kMatUsedElsewhere);
  EXPECT_LT(in->GetEntry(1)->GetMeter()->GetLevel(), 0.f);
  EXPECT_GT(in->GetEntry(1)->GetMeter()->GetLevel(), -60.f);
  WriteScreen(*f.host, "matrix-detail");
}

TEST(MatrixDetailScreen, LargeBlockScrolled) {
  DetailFixture f(64);
  ASSERT_TRUE(f.pane->Setup(f.editor.unit));
  f.pane->ShowBlock(true, 1, 2);
  CKvVertSlider* v = f.pane->GetScroll()->GetVertSlider();
  ASSERT_NE(v, nullptr) << "128 inputs in a window of 64";
  v->CVerticalSlider::setValue(v->getMax() * 0.5f);
  f.pane->GetScroll()->valueChanged(v);
  f.host->renderAll();
  f.Meter();
  CMatChanBlck* in = f.pane->GetInputStrip();
  EXPECT_EQ(in->GetShownCount(), 64u);
  EXPECT_GT(in->GetFirst(), 0u);
  EXPECT_EQ(in->GetEntry(0)->GetPanel()->GetNumber(), std::to_string(in->GetFirst() + 1));
  EXPECT_EQ(f.pane->GetInputGroupMarks()->GetScroll().y, 20.0 * in->GetFirst());
  WriteScreen(*f.host, "matrix-detail-scrolled");
}
