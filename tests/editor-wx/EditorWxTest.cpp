// The library's entry opens the editor on real units in a wx frame: the frame becomes a child
// window of the host's window with the editor's size, the host is asked for that size, the idle
// ticks draw it, and a unit that leaves takes its rows out of the picture at the next tick.
// Sections of this build that are not written yet are empty; labelled stand-in sections show
// the stacking and the units each section gets.

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <string>

#include "GuiMaster.h"
#include "IGuiCont.h"
#include "ILOParams.h"
#include "editor/EditorTestSupport.h"
#include "guiunits/GuiUnits.h"
#include "platform/loop/ManualLoop.h"
#include "shared/Conversions.h"
#include "tests/support/WxDialogs.h"
#include "view/wx/WxTestSupport.h"

using namespace edtest;

namespace {

// A section that lists the units it would show, one line each, under a title band.
class StandInSection : public CEditorSection {
 public:
  StandInSection(int which, CFrame* frame, CVstEditor* editor)
      : CEditorSection(frame, editor), which(which) {}
  bool GetSize(CRect& rect) override {
    rect = CRect(m_origin, CPoint(420, m_height));
    return true;
  }
  void Arrange(bool) override {}
  void Build() override {
    ClearMembers();
    static const CColor bands[SEC_COUNT] = {{70, 110, 160}, {70, 140, 100}, {150, 110, 60},
                                            {120, 80, 140}, {90, 90, 90},   {150, 70, 80}};
    auto* title =
        new CTextLabel(CRect(0, 0, 420, 22), (std::string(kSectionNames[which]) + " (stand-in)").c_str());
    title->setBackColor(bands[which]);
    title->setFontColor(kWhiteCColor);
    AddView(title, CPoint(0, 0));
    title->forget();
    double y = 24;
    const int kind = which == SEC_AD        ? VK_AD
                     : which == SEC_DA      ? VK_DA
                     : which == SEC_MATRIX  ? VK_MATRIX
                     : which == SEC_CONFIG  ? VK_CONFIG
                     : which == SEC_PRESETS ? VK_PRESETS
                                            : -1;
    for (unsigned i = 0; i < m_editor->GetUnitCount(); ++i) {
      const SGuiUnit* u = m_editor->GetUnit(i);
      if (!u->unit || (kind >= 0 && u->unit->GetCount(kind) == 0)) continue;
      std::string line =
          CConversions::WideToUtf8Lenient(u->name) + (u->unit->IsOnline() ? "  online" : "  offline");
      if (kind >= 0) line += "  entries " + std::to_string(u->unit->GetCount(kind));
      auto* row = new CTextLabel(CRect(0, 0, 420, 18), line.c_str());
      row->setBackColor(CColor(235, 235, 235));
      row->setFontColor(kBlackCColor);
      AddView(row, CPoint(0, y));
      row->forget();
      y += 18;
    }
    m_height = y + 4;
    SetVisible(true);
  }
  tKvResult OnParChanged(CUnitMan*, bool, int, unsigned, float, const std::wstring*) override { return 0; }
  void OnPpmData(CUnitMan*) override {}
  void Update() override {}

 private:
  int which;
  double m_height = 26;
};

// Grabs the window's pixels from the display; an empty image when the display gives none.
wxImage Grab(wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  if (r.width <= 0 || r.height <= 0) return {};
  wxBitmap bitmap(r.width, r.height);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  if (!memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y)) return {};
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

// wx is started once for the process; it is taken down after the last test, so that what it made
// at start-up is freed.
class WxTeardown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (wxTheApp) wxEntryCleanup();
  }
};
const auto* const kWxTeardown = ::testing::AddGlobalTestEnvironment(new WxTeardown);

}  // namespace

TEST(EditorWx, OpensOnRealUnitsAndFollowsThem) {
  if (!wxtest::StartWx()) GTEST_SKIP() << "no display";
  wxGUIEventLoop loop;
  wxEventLoopActivator active(&loop);
  CManualLoop uiLoop(10000);
  guiunits::CStudio studio;
  const SectionFactory old =
      SetSectionFactory([](int s, CFrame* frame, CVstEditor* editor) -> CEditorSection* {
        return new StandInSection(s, frame, editor);
      });

  auto* top = new wxFrame(nullptr, wxID_ANY, "Korvan editor", wxDefaultPosition, wxSize(460, 700));
  top->Show();
  wxtest::Pump(loop);
  RecordingHost host;
  const SGuiSettings settings{};
  CGuiMaster* master = KvGuiMain();
  ASSERT_NE(master, nullptr);
  ASSERT_TRUE(master->Open(&studio.inventory, &studio.profiles, top, &host, &settings));
  ASSERT_NE(master->GetLOParams(), nullptr);
  for (int tick = 0; tick < 3; ++tick) {
    master->Idle();
    wxtest::Pump(loop);
  }
  master->Update();

  ASSERT_EQ(top->GetChildren().size(), 1u) << "the editor's window is a child of the host's";
  auto* window = dynamic_cast<VSTGUI::CWxViewHost*>(top->GetChildren()[0]);
  ASSERT_NE(window, nullptr);
  CFrame* frame = window->getFrame();
  ASSERT_FALSE(host.sizes.empty());
  EXPECT_EQ(host.sizes.back().first, static_cast<unsigned>(frame->getWidth()));
  EXPECT_EQ(host.sizes.back().second, static_cast<unsigned>(frame->getHeight()));
  EXPECT_EQ(window->GetClientSize(),
            wxSize(static_cast<int>(frame->getWidth()), static_cast<int>(frame->getHeight())));
  const double before = frame->getHeight();

  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  // The screen holds the editor once the window is on it and has painted.
  EXPECT_TRUE(wxdialogs::WaitForDrawing(top, {window}));
  wxImage shot = Grab(window);
  const std::string path = viewtest::ScreenPath("editor-wx");
  if (shot.IsOk() && shot.GetWidth() > 0) {
    EXPECT_TRUE(shot.SaveFile(path, wxBITMAP_TYPE_PNG));
    wxImage::CleanUpHandlers();
  } else {
    // No screen to read from: what the window paints.
    auto* back = static_cast<COffscreenContext*>(frame->getBackBuffer());
    ASSERT_NE(back, nullptr);
    back->endDraw();
    EXPECT_TRUE(back->getBitmap()->writePNG(path));
  }

  // A unit leaves: the next tick rebuilds without it and the editor shrinks.
  studio.inventory.Remove(studio.Net(1).Serial());
  master->Idle();
  wxtest::Pump(loop);
  EXPECT_LT(frame->getHeight(), before);
  EXPECT_EQ(host.sizes.back().second, static_cast<unsigned>(frame->getHeight()));

  EXPECT_TRUE(master->Close());
  wxtest::Pump(loop);
  EXPECT_TRUE(top->GetChildren().empty()) << "closing the editor took its window away";
  delete master;
  top->Destroy();
  wxtest::Pump(loop);
  SetSectionFactory(old);
}
