// The editor is complete however its units arrive: an editor opened while its units were still in
// their handshake, once they are ready, holds every control that an editor opened after they were
// ready holds. The units are those of the studio simulator that the demo serves (a router and the
// desk controller with their usual boards), carried in process.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "editor/EditorTestSupport.h"
#include "gui/toolkit/Header.h"
#include "guiunits/GuiUnits.h"
#include "platform/loop/ManualLoop.h"
#include "platform/view/OffscreenContext.h"

using namespace edtest;
using guiunits::CSimNetUnit;

namespace {

// What an editor shows: one line per view on its frame (kind, tag, place, visible), bottom to top.
std::vector<std::string> Controls(CVstEditor& editor) {
  std::vector<std::string> views;
  CFrame* frame = editor.getFrame();
  if (!frame) return views;
  for (int32 i = 0; i < frame->getNbViews(); ++i) {
    CView* v = frame->getView(i);
    const CRect r = v->getViewSize();
    auto* control = dynamic_cast<CControl*>(v);
    char line[200];
    std::snprintf(line, sizeof line, "%s tag %x at %.0f,%.0f %.0fx%.0f%s", typeid(*v).name(),
                  control ? static_cast<unsigned>(control->getTag()) : 0u, r.left, r.top, r.getWidth(),
                  r.getHeight(), v->isVisible() ? "" : " hidden");
    views.emplace_back(line);
  }
  return views;
}

// The lines one list has more often than the other.
std::string Missing(const std::vector<std::string>& from, const std::vector<std::string>& in) {
  std::map<std::string, int> count;
  for (const std::string& line : from) ++count[line];
  for (const std::string& line : in) --count[line];
  std::string out;
  for (const auto& [line, n] : count)
    if (n > 0) out += "  " + line + " x" + std::to_string(n) + "\n";
  return out;
}

// The first place where two frames' pictures differ, or "" when they are the same.
std::string FirstDifference(COffscreenHost& a, COffscreenHost& b) {
  a.render();
  b.render();
  auto* ca = dynamic_cast<COffscreenContext*>(a.getFrame()->getBackBuffer());
  auto* cb = dynamic_cast<COffscreenContext*>(b.getFrame()->getBackBuffer());
  if (!ca || !cb) return "no picture";
  ca->endDraw();
  cb->endDraw();
  cairo_surface_t* sa = ca->getBitmap()->getSurface();
  cairo_surface_t* sb = cb->getBitmap()->getSurface();
  cairo_surface_flush(sa);
  cairo_surface_flush(sb);
  const int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
  if (w != cairo_image_surface_get_width(sb) || h != cairo_image_surface_get_height(sb)) return "other sizes";
  for (int y = 0; y < h; ++y) {
    const auto* ra = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(sa) +
                                                            y * cairo_image_surface_get_stride(sa));
    const auto* rb = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(sb) +
                                                            y * cairo_image_surface_get_stride(sb));
    for (int x = 0; x < w; ++x)
      if (ra[x] != rb[x]) return "first at " + std::to_string(x) + "," + std::to_string(y);
  }
  return "";
}

class EditorCompletenessTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallOffscreenPlatform(); }

  std::unique_ptr<CVstEditor> Open(SHostSlot& window) {
    auto editor = std::make_unique<CVstEditor>(&host, &inventory, &profiles, Settings());
    editor->open(&window);
    return editor;
  }

  // What the UI loop does between two events: posted work, then the editor's idle pass.
  void Settle(CVstEditor& editor) {
    for (int i = 0; i < 3; ++i) {
      loop->RunPending();
      editor.Idle();
    }
  }

  // The same controls in the same order (what lies on what), and the same picture.
  void ExpectSameEditor(CVstEditor& early, CVstEditor& later, const std::string& screen) {
    const auto a = Controls(early);
    const auto b = Controls(later);
    EXPECT_GT(b.size(), 500u) << "the later editor shows the units";
    EXPECT_EQ(Missing(b, a), "") << "controls the early editor lacks";
    EXPECT_EQ(Missing(a, b), "") << "controls only the early editor has";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    EXPECT_EQ(i, b.size()) << "stacked otherwise from view " << i << ": " << (i < a.size() ? a[i] : "")
                           << " / " << (i < b.size() ? b[i] : "");
    EXPECT_EQ(FirstDifference(*earlyWindow.host, *laterWindow.host), "") << "the pictures differ";
    viewtest::WriteScreen(*earlyWindow.host, screen);
  }

  std::unique_ptr<CManualLoop> loop = std::make_unique<CManualLoop>();
  // Router B and the desk controller of the demo.
  CSimNetUnit router{"Vesko", "SIM1004", "Router B", 4};
  CSimNetUnit desk{"Selva", "SIM1005", "Desk", 5};
  guiunits::CFakeInvent inventory;
  guiunits::CFakeProfMan profiles;
  RecordingHost host;
  SHostSlot earlyWindow, laterWindow;
};

TEST_F(EditorCompletenessTest, AnEditorOpenedBeforeItsUnitsWereReadyGetsEveryControl) {
  // The units are listed as their connections come up, before their handshakes ran.
  inventory.Add(router.Serial(), USTATE_INITIALIZING, router.Params());
  inventory.Add(desk.Serial(), USTATE_INITIALIZING, desk.Params());
  auto early = Open(earlyWindow);
  Settle(*early);

  for (CSimNetUnit* u : {&router, &desk}) {
    u->Connect();
    ASSERT_TRUE(u->PumpUntilReady()) << std::hex << u->Status();
    inventory.SetState(u->Serial(), USTATE_READY);
    Settle(*early);
  }
  auto later = Open(laterWindow);
  Settle(*later);
  ExpectSameEditor(*early, *later, "editor-opened-before-ready");
  early->close();
  later->close();
}

// The inventory's part while a unit's handshake runs: the unit's state follows its status word,
// and the list is told again when the unit reports its number or name (the list's order).
class CInventoryRole : public IKvParCallback {
 public:
  CInventoryRole(guiunits::CFakeInvent& inventory, CSimNetUnit& unit) : m_inventory(inventory), m_unit(unit) {
    m_handle = unit.Params()->RegisterParCallback(this);
  }
  ~CInventoryRole() { m_unit.Params()->UnregisterParCallback(m_handle); }
  tKvResult OnParChanged(int event, unsigned index, float, const std::wstring*) override {
    SParamDesc desc;
    if (event == 0 && m_unit.Params()->GetParamDesc(index, &desc) == KV_OK &&
        (desc.paramId == CHeader::kUnitIdParam || desc.paramId == CHeader::kUnitNameParam))
      m_inventory.NotifyList();
    return KV_OK;
  }
  void FollowStatus() {
    const u32 flags = m_unit.Status();
    const int state = flags == 0 ? USTATE_PORT_OPEN : flags == US_READY ? USTATE_READY : USTATE_INITIALIZING;
    for (const SUnitEntry& e : m_inventory.entries)
      if (e.name == m_unit.Serial() && e.state != state) m_inventory.SetState(e.name, state);
  }

 private:
  guiunits::CFakeInvent& m_inventory;
  CSimNetUnit& m_unit;
  unsigned m_handle = 0;
};

TEST_F(EditorCompletenessTest, AnEditorThatRedrawsDuringTheHandshakesGetsEveryControl) {
  // As at a start with restored units: both connect at once, their answers arrive in pieces, and
  // the editor's idle pass runs between the pieces.
  inventory.Add(router.Serial(), USTATE_PORT_OPEN, router.Params());
  inventory.Add(desk.Serial(), USTATE_PORT_OPEN, desk.Params());
  auto early = Open(earlyWindow);
  Settle(*early);
  CInventoryRole routerRole(inventory, router), deskRole(inventory, desk);
  router.Connect();
  desk.Connect();
  auto between = [&] {
    routerRole.FollowStatus();
    deskRole.FollowStatus();
    Settle(*early);
  };
  for (int round = 0; round < 1000 && !(router.Ready() && desk.Ready()); ++round) {
    // A few pieces of each unit in turn.
    int pieces = 0;
    router.Pump([&] { return ++pieces > 4; }, 700, between);
    pieces = 0;
    desk.Pump([&] { return ++pieces > 4; }, 700, between);
  }
  ASSERT_TRUE(router.Ready() && desk.Ready());
  between();
  auto later = Open(laterWindow);
  Settle(*later);
  ExpectSameEditor(*early, *later, "editor-during-handshakes");
  early->close();
  later->close();
}

}  // namespace
