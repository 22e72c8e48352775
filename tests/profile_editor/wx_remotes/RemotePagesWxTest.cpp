// The hardware-remote and desktop-controller pages as the user sees them: two remotes with the
// keys of a layer, a remote renamed in its tree, the page tree's rename asked for while another is
// open, and the desktop controller's controls with their colours, one of them chosen by a click on
// its colour cell. Pictures go to
// screens/profile-remotes.png and screens/profile-desk-controller.png.

#include <gtest/gtest.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/dialogs/wx/WxReportList.h"
#include "app/profile_editor/wx/WxMonCtrlGulmo.h"
#include "app/profile_editor/wx/WxMonCtrlSelva.h"
#include "app/profile_editor/wx/WxPageTree.h"
#include "profile_editor/RemotePagesSupport.h"
#include "support/WxDialogs.h"

using namespace editor_test;
using profiletest::kStereoFormat;

namespace {

using MP = CMonProcProf;

class RemotePagesWx : public RemotePagesTest {
 protected:
  // A frame holding one page window.
  wxFrame* Frame(const char* title, int width = 760) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(40, 40), wxSize(width, 520));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    return frame;
  }
};

TEST_F(RemotePagesWx, RemotesWithTheKeysOfALayer) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  const int control = AddMonitor(0);
  pm->SetGroupName(static_cast<unsigned>(control), L"Control Room", true);
  AddMonitor(1);
  NewRemote(L"R-10233", L"Ralda", L"Producer desk", 3);
  NewRemote(L"R-10871", L"Raldyn", L"Engineer desk", 4);
  ASSERT_EQ(pm->SetProfileUnit(L"R-10233", true, -1), S_OK);
  ASSERT_EQ(pm->SetProfileUnit(L"R-10871", true, -1), S_OK);
  ASSERT_EQ(gm->AssignDefaultKeys(0, -1, -1), S_OK);
  ASSERT_EQ(gm->SetLayerActive(0, 0, true), S_OK);
  ASSERT_EQ(gm->SetKeyAssign(0, 0, 8, Assign(Row(MP::kTalkbackActive, 0), KM_LATCH)), S_OK);

  gulmo = std::make_unique<CMonCtrlGulmo>(pm.get(), &face, Env());
  wxFrame* frame = Frame("Gulmo");
  auto* window = new CWxMonCtrlGulmo(frame, *gulmo);
  frame->GetSizer()->Add(window, 1, wxEXPAND);
  frame->Show();
  frame->Layout();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  IPageTree& tree = window->TreeWindow()->Face();
  ASSERT_EQ(tree.GetChildren(0).size(), 2u);
  EXPECT_EQ(tree.GetItemText(tree.GetChildren(0)[0], 0), "Producer desk");
  const TreeItem layer = FindTreeItemByData(tree, CMonCtrlGulmo::LayerItemData(0, 0));
  tree.SelectItem(layer);
  IReportList& keys = window->SwitchWindow()->Face();
  ASSERT_EQ(keys.GetItemCount(), 12);
  EXPECT_EQ(keys.GetItemText(FindRowByData(keys, 8), 4), "TBack Active, Latch");
  EXPECT_EQ(keys.GetItemText(FindRowByData(keys, 8), 1), "< common >");
  EXPECT_GT(keys.GetColumnWidth(1), 60) << "the columns share the list's width";

  // A rename in the tree: the label editor lies over the item's row, in the view, and shows what
  // it holds; it takes the typed name, Return writes it to the unit.
  const TreeItem remote = tree.GetChildren(0)[1];
  tree.EditLabel(remote);
  wxTextCtrl* editor = window->TreeWindow()->LabelEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetValue(), "Engineer desk");
  // The field's first drawing, with what its showing brings (its focus, the idle passes).
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  ASSERT_EQ(window->TreeWindow()->LabelEditor(), editor) << "the edit ended by itself";
  const wxRect field = editor->GetScreenRect();
  EXPECT_TRUE(editor->IsShownOnScreen());
  EXPECT_GT(field.width, 60);
  EXPECT_GT(field.height, 10);
  EXPECT_TRUE(window->TreeWindow()->GetDataView()->GetScreenRect().Contains(field));
  // What the display holds where the field lies, with the field empty and with a name in it, once
  // the window has drawn it so (the field is drawn with the page that holds it).
  auto fieldPixels = [&](const char* text) {
    editor->ChangeValue(text);
    EXPECT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
    std::vector<std::uint32_t> pixels, out;
    int width = 0, height = 0;
    EXPECT_TRUE(wxdialogs::WindowPixels().Grab(wxdialogs::TopLevelXWindow(frame), &pixels, &width, &height));
    const wxPoint origin = field.GetPosition() - frame->GetScreenPosition();
    for (int y = std::max(origin.y, 0); y < std::min(origin.y + field.height, height); ++y)
      for (int x = std::max(origin.x, 0); x < std::min(origin.x + field.width, width); ++x)
        out.push_back(pixels[static_cast<std::size_t>(y * width + x)]);
    return out;
  };
  const std::vector<std::uint32_t> empty = fieldPixels("");
  EXPECT_FALSE(empty.empty());
  EXPECT_TRUE(fieldPixels("Engineer desk") != empty) << "the field is not drawn";
  // The focus leaves the field for a moment and comes back, as when the popup menu that started
  // the edit closes: the edit goes on.
  editor->SetFocus();
  wxFocusEvent away(wxEVT_KILL_FOCUS, editor->GetId());
  away.SetEventObject(editor);
  editor->GetEventHandler()->ProcessEvent(away);
  // What the lost focus left for the loop has run.
  ASSERT_TRUE(kvtest::RunUntilIdle());
  ASSERT_EQ(window->TreeWindow()->LabelEditor(), editor) << "a moment without the focus ended the edit";
  editor->ChangeValue("Engineer desk B");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, editor->GetId());
  enter.SetEventObject(editor);
  editor->GetEventHandler()->ProcessEvent(enter);
  ASSERT_EQ(remotes[1]->texts, std::vector<std::wstring>{L"Engineer desk B"});
  Device(L"R-10871")->name = L"Engineer desk B";
  inv.ReportParam(Device(L"R-10871"), remotes[1]->nameRow);
  EXPECT_EQ(tree.GetItemText(remote, 0), "Engineer desk B");
  tree.SelectItem(layer);

  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  EXPECT_TRUE(wxdialogs::Capture(frame, "profile-remotes"));
  frame->Destroy();
  EXPECT_TRUE(kvtest::RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
}

TEST_F(RemotePagesWx, DeskControllerWithItsColours) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  for (int m = 0; m < 5; ++m) AddMonitor(m, kStereoFormat, {1, 2}, static_cast<float>(m + 1));
  pm->SetGroupName(static_cast<unsigned>(pm->FindGroupByNumber(GT_OUTPUTS, 0)->id), L"Control Room", true);
  gm->SetClient(kGulmoDesk, true, nullptr);
  ASSERT_EQ(gm->AssignDefaultKeys(kGulmoDesk, -1, -1), S_OK);
  ASSERT_EQ(gm->SetLayerActive(kGulmoDesk, 0, true), S_OK);
  ASSERT_EQ(gm->SetLayerActive(kGulmoDesk, 4, true), S_OK);
  ASSERT_EQ(gm->SetKeyAssign(kGulmoDesk, 0, 6, Assign(Row(MP::kMuteSpeakers, 0), KM_MULTI)), S_OK);

  selva = std::make_unique<CMonCtrlSelva>(pm.get(), &face, Env());
  // Wide enough for every column at the width its texts need, the colour column in view.
  wxFrame* frame = Frame("Selva", 1060);
  int asked = 0;
  auto* window = new CWxMonCtrlSelva(frame, *selva, [&asked](COLORREF, COLORREF* chosen) {
    ++asked;
    *chosen = 0x0000A5FFu;  // orange
    return true;
  });
  frame->GetSizer()->Add(window, 1, wxEXPAND);
  frame->Show();
  frame->Layout();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  IReportList& layers = window->LayerWindow()->Face();
  ASSERT_EQ(layers.GetItemCount(), 8);
  EXPECT_EQ(layers.GetItemText(0, 0), "Control Room 1 (Active)");
  layers.SetItemState(0, LIST_STATE_SELECTED | LIST_STATE_FOCUSED, LIST_STATE_SELECTED | LIST_STATE_FOCUSED);
  IReportList& controls = window->SwitchWindow()->Face();
  ASSERT_EQ(controls.GetItemCount(), 6);
  const int rowB = FindRowByData(controls, 6);
  ASSERT_TRUE(selva->ColorList().IsColourShown(rowB));

  // The user clicks B's colour cell and chooses a colour: colour A of B's key changes.
  const SKeyAssign before = Key(kGulmoDesk, 0, 6);
  static_cast<IReportListEvents&>(selva->ColorList()).OnListClick(rowB, CMonCtrlSelva::kColourColumn);
  EXPECT_EQ(asked, 1);
  SKeyAssign want = before;
  want.onColour = 0xFF00A5FFu;
  EXPECT_EQ(Key(kGulmoDesk, 0, 6), want);
  EXPECT_EQ(selva->ColorList().GetRowColour(rowB), 0x0000A5FFu);
  // The swatches over the colour cells: B's in the chosen colour, none on the keys without LED.
  // The window places them all at once when it is next idle.
  wxWindow* swatchB = nullptr;
  EXPECT_TRUE(kvtest::RunUntil([&] {
    swatchB = window->Swatch(rowB);
    return swatchB && swatchB->IsShown() && swatchB->GetBackgroundColour() == wxColour(0xFF, 0xA5, 0x00);
  })) << "B's swatch is not shown in the chosen colour";
  ASSERT_NE(swatchB, nullptr);
  EXPECT_TRUE(swatchB->IsShown());
  EXPECT_EQ(swatchB->GetBackgroundColour(), wxColour(0xFF, 0xA5, 0x00));
  EXPECT_FALSE(window->Swatch(FindRowByData(controls, 11))->IsShown());
  EXPECT_FALSE(window->Swatch(FindRowByData(controls, 12))->IsShown());

  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {window}));
  EXPECT_TRUE(wxdialogs::Capture(frame, "profile-desk-controller"));
  frame->Destroy();
  EXPECT_TRUE(kvtest::RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
}

// A right click in the tree below its items is over no item: the toolkit's view reports it with
// the tree's hidden root, which is not an item of the page.
TEST(PageTreeWx, RightClickBelowTheItemsIsOverNoItem) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  struct Events final : IPageTreeEvents {
    void OnTreeSelChanged(TreeItem) override {}
    void OnTreeRightClick(TreeItem item) override { clicks.push_back(item); }
    bool OnTreeBeginLabelEdit(TreeItem) override { return false; }
    bool OnTreeEndLabelEdit(TreeItem, const std::string*) override { return false; }
    std::vector<TreeItem> clicks;
  } events;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Page tree", wxPoint(40, 40), wxSize(400, 300));
  auto* tree = new CWxPageTree(frame, wxID_ANY);
  IPageTree& face = tree->Face();
  face.InsertColumn(0, "Name", 200);
  const TreeItem remote = face.AppendItem(0, "Producer desk", 0);
  face.SetEvents(&events);
  frame->Show();
  ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
  wxDataViewCtrl* view = tree->GetDataView();
  for (const wxDataViewItem& at : {wxDataViewItem(), wxDataViewItem(reinterpret_cast<void*>(remote))}) {
    wxDataViewEvent click(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, view, nullptr, at);
    view->GetEventHandler()->ProcessEvent(click);
  }
  EXPECT_EQ(events.clicks, (std::vector<TreeItem>{0, remote}));
  face.SetEvents(nullptr);
  frame->Destroy();
  EXPECT_TRUE(kvtest::RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
}

// A label edit asked for while another is open ends that one with its typed text first; when the
// owner refills the tree while it takes the text, the item asked for went and no edit opens.
TEST(PageTreeWx, AnEditAskedForWhileAnotherIsOpenEndsThatOneWithItsText) {
  if (!wxdialogs::StartWx()) GTEST_SKIP() << "no display";
  struct Events final : IPageTreeEvents {
    IPageTree* tree = nullptr;
    bool refill = false;  // the owner refills the tree while it takes a text
    std::vector<std::string> ends;
    void OnTreeSelChanged(TreeItem) override {}
    void OnTreeRightClick(TreeItem) override {}
    bool OnTreeBeginLabelEdit(TreeItem) override { return true; }
    bool OnTreeEndLabelEdit(TreeItem, const std::string* text) override {
      ends.push_back(text ? *text : "(cancelled)");
      if (refill) {
        tree->DeleteAllItems();
        tree->AppendItem(0, "Producer desk", 0);
        tree->AppendItem(0, "Tracking desk", 1);
      }
      return true;
    }
  };
  for (const bool refill : {false, true}) {
    SCOPED_TRACE(refill ? "refilled" : "kept");
    Events events;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Page tree", wxPoint(40, 40), wxSize(400, 300));
    auto* tree = new CWxPageTree(frame, wxID_ANY);
    IPageTree& face = tree->Face();
    events.tree = &face;
    events.refill = refill;
    face.InsertColumn(0, "Name", 200);
    const TreeItem first = face.AppendItem(0, "Producer desk", 0);
    const TreeItem second = face.AppendItem(0, "Tracking desk", 1);
    face.SetEvents(&events);
    frame->Show();
    ASSERT_TRUE(wxdialogs::WaitForDrawing(frame, {frame}));
    face.EditLabel(first);
    ASSERT_NE(tree->LabelEditor(), nullptr);
    tree->LabelEditor()->ChangeValue("Engineer desk");

    face.EditLabel(second);
    EXPECT_EQ(events.ends, std::vector<std::string>{"Engineer desk"});
    EXPECT_EQ(face.IsEditingLabel(), !refill);
    if (!refill) {
      EXPECT_EQ(face.GetItemText(first, 0), "Engineer desk");
      ASSERT_NE(tree->LabelEditor(), nullptr);
      EXPECT_EQ(tree->LabelEditor()->GetValue(), "Tracking desk");
    }
    face.SetEvents(nullptr);
    frame->Destroy();
    EXPECT_TRUE(kvtest::RunUntil([frame] { return !wxTopLevelWindows.Find(frame); }));
  }
}

}  // namespace
