// The cross-point grid and the detail pane's tables: drawing a full window of 64 x 64 and
// 256 x 256 cells, a Refresh after one cross point changed, beside the floor of blitting the row
// strips alone; collecting the channel-to-block tables of a wide-card unit (4,096 keys); building
// the overview of the largest unit (58 x 58 blocks, 4,096 channels) and a storm of status and
// cross-point notifications through it followed by one idle pass (a full redraw).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/Need.h"
#include "gui/matrix/MatDet.h"
#include "gui/matrix/MatGen.h"
#include "gui/matrix/MatGrid.h"
#include "gui/toolkit/KvBitmaps.h"
#include "platform/view/Vstgui.h"
#include "tests/matrix/RoutingUnit.h"

namespace {

using mattest::CHost;
using mattest::CRoutingUnit;

CUnitMan* Unit() {
  return mattest::FakeUnitObject();
}

// A W x W grid on an off-screen host with every tenth cell routed.
struct SGrid {
  explicit SGrid(int w)
      : frame(new CFrame(CRect(0, 0, 20 * w + 20, 20 * w + 20), nullptr)),
        host(std::make_unique<COffscreenHost>(frame)),
        skin(1) {
    // The host was constructed with the frame, so the reference from new is given up here and the
    // raw pointer does not own the frame.
    frame->forget();
    skin.CreateBitmaps(frame);
    editor.params = &unit;
    editor.skin = &skin;
    editor.setting = w;
    editor.unit = Unit();
    for (int c = 0; c < w; ++c) {
      rows.push_back(unit.Add(0x180010, u32(c), 0));
      // Column 10 gets source 11, which is also the code of row 10, so the routed cells lie on the
      // diagonal; 0 leaves a column unrouted. With w = 64 that routes 7 columns, 0 to 60.
      sources.push_back(c % 10 == 0 ? unsigned(c + 1) : 0);
    }
    for (int r = 0; r < w; ++r) codes.push_back(unsigned(r + 1));
    scroll = owned(new CMatScroll(frame, &editor, nullptr));
    // The three vectors are full by now and do not grow afterwards, so the pointers passed here
    // stay valid.
    scroll->Initialize(Unit(), unsigned(w), rows.data(), unsigned(w), codes.data(), sources.data());
    scroll->SetVisible(true);
    host->renderAll();
  }
  CFrame* frame;
  std::unique_ptr<COffscreenHost> host;
  CKvBitmaps skin;
  CRoutingUnit unit;
  CHost editor;
  std::vector<unsigned> rows, codes, sources;
  // Declared last so that it is released first, while the editor, unit, skin and host it was set
  // up with still exist.
  SharedPointer<CMatScroll> scroll;
};

void BM_GridDraw(benchmark::State& state) {
  SGrid g(int(state.range(0)));
  CDrawContext* context = g.frame->getBackBuffer();
  if (!kvbench::Need(state, context != nullptr, "the frame has no back buffer")) return;
  for (auto _ : state) {
    context->beginDraw();
    g.scroll->GetGrid()->draw(context);
    context->endDraw();
  }
}
BENCHMARK(BM_GridDraw)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

// The floor: only the row strips, one bitmap per row.
void BM_GridDraw_Floor(benchmark::State& state) {
  const int w = int(state.range(0));
  SGrid g(w);
  CDrawContext* context = g.frame->getBackBuffer();
  if (!kvbench::Need(state, context != nullptr, "the frame has no back buffer")) return;
  COffscreenContext* strip = COffscreenContext::create(g.frame, 20 * w, 20);
  strip->beginDraw();
  for (int c = 0; c < w; ++c) strip->drawBitmap(g.skin.BmpTile20, CRect(20 * c, 0, 20 * c + 20, 20));
  strip->endDraw();
  // The bitmap is held before the context that made it is released.
  SharedPointer<CBitmap> bitmap(strip->getBitmap());
  strip->forget();
  for (auto _ : state) {
    context->beginDraw();
    for (int r = 0; r < w; ++r) context->drawBitmap(bitmap, CRect(0, 20 * r, 20 * w, 20 * r + 20));
    context->endDraw();
  }
}
BENCHMARK(BM_GridDraw_Floor)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_GridRefreshOneChange(benchmark::State& state) {
  SGrid g(int(state.range(0)));
  unsigned flip = 0;
  for (auto _ : state) {
    // Column 5 starts unrouted and then alternates between 6, the code of row 5, and 0, so every
    // Refresh finds one source different from the pass before.
    g.sources[5] = (flip ^= 1) ? 6 : 0;
    g.scroll->Refresh();
  }
}
BENCHMARK(BM_GridRefreshOneChange)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_CollectChannelsWide(benchmark::State& state) {
  CRoutingUnit unit;
  unit.Add(0x1000000, 0, 0, L"Pirel");
  unit.rows[unit.Add(0x180008, 0)].max = 57;
  unit.rows[unit.Add(0x180000, 0)].max = 57;
  for (u32 k = 0; k < 4096; ++k) {
    // Keys 0 to 4095 in runs of 128 fill blocks 0 to 31, so the remainder by 58 does not wrap
    // here. Below, the 2,048 inputs in runs of 64 fill the same 32 block numbers.
    unit.Add(0x180020, k, float(k / 128 % 58));
    unit.Add(0x180010, k, float(k % 2048));
    if (k < 2048) unit.Add(0x180018, k, float(k / 64 % 58));
  }
  CHost editor;
  editor.params = &unit;
  editor.unit = Unit();
  SharedPointer<CMatDet> pane = owned(new CMatDet(nullptr, &editor));
  pane->Setup(Unit());
  for (auto _ : state) benchmark::DoNotOptimize(pane->CollectChannels());
}
BENCHMARK(BM_CollectChannelsWide)->Unit(benchmark::kMillisecond);

// The largest unit: 58 x 58 blocks, 4,096 output and 2,048 input channels, every output routed.
struct SLargest {
  SLargest()
      : frame(new CFrame(CRect(0, 0, 4000, 2000), nullptr)),
        host(std::make_unique<COffscreenHost>(frame)),
        skin(1) {
    frame->forget();
    skin.CreateBitmaps(frame);
    unit.Add(0x1000000, 0, 0, L"Pirel");
    // Row indexes are kept rather than references, since they still hold when later Add calls grow
    // the row list.
    const u32 out = unit.Add(0x180008, 0), in = unit.Add(0x180000, 0);
    unit.rows[out].max = unit.rows[in].max = 57;
    for (unsigned b = 0; b < 58; ++b) {
      unit.rows[out].options.push_back(L"Out " + std::to_wstring(b));
      unit.rows[in].options.push_back(L"In " + std::to_wstring(b));
    }
    for (u32 k = 0; k < 4096; ++k) {
      // Runs of 71 reach block 57, which gets the last 49 keys (4047 to 4095). The inputs in runs
      // of 36 end in block 56.
      unit.Add(0x180020, k, float(k / 71 % 58));
      // 7 and 2048 share no factor, so each source from 1 to 2048 feeds exactly two outputs: keys
      // 0 and 2048 both get source 1.
      crossRows.push_back(unit.Add(0x180010, k, float(1 + (k * 7) % 2048)));
      if (k < 2048) unit.Add(0x180018, k, float(k / 36 % 58));
    }
    for (u32 k = 0; k < 14; ++k) statusRows.push_back(unit.Add(0x800e0, k, 0));
    for (u32 k = 0; k < 16; ++k) statusRows.push_back(unit.Add(0x80073, k, 0));
    editor.params = &unit;
    editor.skin = &skin;
    editor.unit = Unit();
  }
  CFrame* frame;
  std::unique_ptr<COffscreenHost> host;
  CKvBitmaps skin;
  CRoutingUnit unit;
  CHost editor;
  std::vector<u32> crossRows, statusRows;
};

void BM_OverviewBuildLargest(benchmark::State& state) {
  SLargest u;
  for (auto _ : state) {
    // The overview is created anew in each pass, so its construction and Clear are timed along
    // with Build.
    SharedPointer<CMatGen> gen = owned(new CMatGen(CRect(), u.frame, &u.editor, nullptr));
    if (!kvbench::Need(state, gen->Build(Unit()) && gen->GetRowCount() == 58 && gen->GetColumnCount() == 58,
                       "the overview did not build"))
      break;
    gen->Clear();
  }
}
BENCHMARK(BM_OverviewBuildLargest)->Unit(benchmark::kMillisecond);

void BM_OverviewNotificationStorm(benchmark::State& state) {
  SLargest u;
  SharedPointer<CMatGen> gen = owned(new CMatGen(CRect(), u.frame, &u.editor, nullptr));
  gen->Build(Unit());
  gen->SetVisible(true);
  gen->OnElementClicked(3, 3, CMatGen::kElement);
  // The first full paint happens here, ahead of the loop, so it does not count towards the first
  // pass.
  u.host->renderAll();
  unsigned n = 0;
  for (auto _ : state) {
    // n runs on across passes, so each batch continues through the rows where the last one
    // stopped. Even n picks a status row, odd n a cross point: n = 1 sets cross row 13 to 2, n = 2
    // sets status row 1 to 2.
    for (int i = 0; i < 1000; ++i, ++n) {
      const bool status = n % 2 == 0;
      const u32 row =
          status ? u.statusRows[n / 2 % u.statusRows.size()] : u.crossRows[n * 13 % u.crossRows.size()];
      const float value = status ? float(n % 4) : float(1 + n % 2048);
      // The unit gets the value before the overview is notified of the same row and value.
      u.unit.Report(row, value);
      gen->OnParChanged(Unit(), false, 0, row, value, nullptr);
    }
    // One render follows each 1,000 notifications, so the reported time covers the whole batch and
    // its drawing.
    u.host->render();
  }
}
BENCHMARK(BM_OverviewNotificationStorm)->Unit(benchmark::kMillisecond);

}  // namespace
