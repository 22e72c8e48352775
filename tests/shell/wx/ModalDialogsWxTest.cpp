// The end of a stack of modal dialogs from the innermost (app/shell/wx/ModalDialogs.h), as the
// program runs it when it is told to end: wx dialogs, the toolkit's file chooser, its message
// boxes and popup menus, each opened from the loop of the one below, and ended by passes of a
// timer inside them. Every ShowModal returns Cancel (a menu: nothing chosen), the innermost first,
// and the outermost returns at all: a dialog ended before the one opened inside it would quit that
// one's loop instead of its own, and its own would run on for good. So they do where a dialog's own
// code ended one of them meanwhile, as the firmware update ends itself when the program ends.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/wx/ModalDialogs.h"
#include "support/WxDialogs.h"
#include "tests/support/HangGuard.h"

namespace {

using wxdialogs::StartWx;

enum class EKind { Dialog, Chooser, Box, Menu };

const char* Name(EKind kind) {
  switch (kind) {
    case EKind::Dialog:
      return "dialog";
    case EKind::Chooser:
      return "chooser";
    case EKind::Box:
      return "box";
    case EKind::Menu:
      return "menu";
  }
  return "?";
}

// Opens the dialogs of `kinds` one inside the other, then ends them through `modals` a pass every
// 50 ms from inside the innermost; what each ShowModal returned, in the order they returned.
class CStack {
 public:
  // A chooser shows `folder`.
  CStack(const std::vector<EKind>& kinds, CModalDialogs& modals, const std::string& folder)
      : m_kinds(kinds), m_modals(modals), m_folder(folder) {
    m_passes.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      // The test cannot go on while a loop runs for good: it ends here with why.
      if (++m_count * 50 > kvtest::kHangGuardMs)
        kvtest::EndTestNow("the stack " + Names() + " was not ended; still open: " + std::to_string(m_open));
      m_modals.EndInnermost();
    });
  }

  // The first opens over `main`.
  void Run(wxWindow* main) { Open(0, main); }

  std::vector<std::string> returned;

 private:
  std::string Names() const {
    std::string names;
    for (EKind kind : m_kinds) names += std::string(names.empty() ? "" : " > ") + Name(kind);
    return names;
  }

  void Open(std::size_t level, wxWindow* parent) {
    const EKind kind = m_kinds[level];
    const std::string name = std::to_string(level) + " " + Name(kind);
    // What comes next starts from this dialog's own loop, once it runs.
    wxTheApp->CallAfter([this, level] {
      if (level + 1 < m_kinds.size())
        Open(level + 1, m_shown);
      else
        m_passes.Start(50);
    });
    ++m_open;
    int result = 0;
    switch (kind) {
      case EKind::Dialog: {
        wxDialog dialog(parent, wxID_ANY, "Dialog " + std::to_string(level), wxDefaultPosition,
                        wxSize(300, 200));
        m_shown = &dialog;
        result = dialog.ShowModal();
        break;
      }
      case EKind::Chooser: {
        wxFileDialog chooser(parent, "Select a file", m_folder, "", "Firmware files (*.flash)|*.flash",
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        m_shown = &chooser;
        result = chooser.ShowModal();
        break;
      }
      case EKind::Box: {
        wxMessageDialog box(parent, "Save the changes?", "Korvan", wxYES_NO | wxCANCEL);
        m_shown = &box;
        result = box.ShowModal();
        break;
      }
      case EKind::Menu: {
        wxMenu menu;
        menu.Append(wxID_HIGHEST + 1, "Network settings...");
        menu.Append(wxID_HIGHEST + 2, "Firmware Update...");
        result = parent->GetPopupMenuSelectionFromUser(menu);
        break;
      }
    }
    --m_open;
    m_shown = nullptr;
    returned.push_back(name + (result == wxID_CANCEL ? ": Cancel"
                               : result == wxID_NONE ? ": nothing chosen"
                                                     : ": " + std::to_string(result)));
    if (level == 0) m_passes.Stop();
  }

  const std::vector<EKind> m_kinds;
  CModalDialogs& m_modals;
  const wxString m_folder;
  wxTimer m_passes;
  int m_count = 0;
  int m_open = 0;
  wxWindow* m_shown = nullptr;
};

TEST(ModalDialogsWx, AStackOfDialogsChoosersAndBoxesEndsFromTheInnermost) {
  // The file chooser keeps its own settings (the folder shown, the sort): in memory here, not in
  // the user's store.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  if (!StartWx()) GTEST_SKIP() << "no display";
  CModalDialogs modals;
  // The choosers show an empty folder of the test's own.
  char pattern[] = "/tmp/kv_modal_dialogs_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(400, 300));
  main->Show();
  wxTheApp->SetTopWindow(main);
  const std::vector<std::vector<EKind>> stacks = {
      // File > Open from the main window.
      {EKind::Chooser},
      // A dialog inside another: the device list inside the routing presets.
      {EKind::Dialog, EKind::Dialog},
      // The firmware update's chooser inside it, inside the device list.
      {EKind::Dialog, EKind::Dialog, EKind::Chooser},
      // The same from the routing presets.
      {EKind::Dialog, EKind::Dialog, EKind::Dialog, EKind::Chooser},
      // A chooser inside a dialog: the clone dialog's, the profile import's.
      {EKind::Dialog, EKind::Chooser},
      // A question of the toolkit's inside a dialog.
      {EKind::Dialog, EKind::Box},
      {EKind::Dialog, EKind::Dialog, EKind::Box},
      // A view's menu over the editor, a unit's menu in the device list, and one inside the
      // routing presets' list.
      {EKind::Menu},
      {EKind::Dialog, EKind::Menu},
      {EKind::Dialog, EKind::Dialog, EKind::Menu},
  };
  for (const std::vector<EKind>& kinds : stacks) {
    CStack stack(kinds, modals, folder.string());
    std::vector<std::string> expected;
    for (std::size_t level = kinds.size(); level-- > 0;)
      expected.push_back(std::to_string(level) + " " + Name(kinds[level]) +
                         (kinds[level] == EKind::Menu ? ": nothing chosen" : ": Cancel"));
    stack.Run(main);
    EXPECT_EQ(stack.returned, expected);
  }
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
  // What the choosers left to the loop (their folders' reading) ends before the process does.
  EXPECT_TRUE(kvtest::RunUntilIdle());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The firmware update inside the device list, both dialogs of wx's own: from inside the inner
// one's loop, once it runs, a dialog's own code ends one of them (`ownEnd`), then the passes begin,
// every 50 ms. The end of the inner one by its own code comes at any moment, also in the turn of
// the loop that runs a pass, before the inner loop has returned. The outer one ended by the inner
// one's code, while the inner loop runs, keeps running its loop for good (wx ends only the loop
// running): the passes end it all the same. What each ShowModal returned, in the order they did.
TEST(ModalDialogsWx, DialogsEndedByTheirOwnCodeHoldUpNoPass) {
  if (!StartWx()) GTEST_SKIP() << "no display";
  CModalDialogs modals;
  auto* main = new wxFrame(nullptr, wxID_ANY, "Korvan", wxPoint(40, 40), wxSize(400, 300));
  main->Show();
  wxTheApp->SetTopWindow(main);
  using OwnEnd = std::function<void(wxDialog & outer, wxDialog & inner)>;
  const struct {
    const char* name;
    OwnEnd ownEnd;
  } cases[] = {
      {"the inner one ends itself, and a pass comes in the same turn",
       [&modals](wxDialog&, wxDialog& inner) {
         inner.EndModal(wxID_CANCEL);
         modals.EndInnermost();
       }},
      {"the inner one's code ends the outer one",
       [](wxDialog& outer, wxDialog&) { outer.EndModal(wxID_CANCEL); }},
      {"the inner one's code ends the outer one, then the inner one, and a pass comes in the same turn",
       [&modals](wxDialog& outer, wxDialog& inner) {
         outer.EndModal(wxID_CANCEL);
         inner.EndModal(wxID_CANCEL);
         modals.EndInnermost();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> returned;
    wxTimer passes;
    int count = 0;
    passes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      // The test cannot go on while a loop runs for good: it ends here with why.
      if (++count * 50 > kvtest::kHangGuardMs)
        kvtest::EndTestNow(std::string("the dialogs were not ended: ") + c.name +
                           "; returned: " + std::to_string(returned.size()));
      modals.EndInnermost();
    });
    const auto result = [](int code) {
      return code == wxID_CANCEL ? std::string("Cancel") : std::to_string(code);
    };
    wxDialog outer(main, wxID_ANY, "Device List", wxDefaultPosition, wxSize(300, 200));
    wxTheApp->CallAfter([&] {
      wxDialog inner(&outer, wxID_ANY, "Firmware Update", wxDefaultPosition, wxSize(200, 100));
      wxTheApp->CallAfter([&] {
        c.ownEnd(outer, inner);
        passes.Start(50);
      });
      returned.push_back("inner: " + result(inner.ShowModal()));
    });
    returned.push_back("outer: " + result(outer.ShowModal()));
    passes.Stop();
    EXPECT_EQ(returned, (std::vector<std::string>{"inner: Cancel", "outer: Cancel"}));
  }
  main->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->ProcessPendingEvents();
  EXPECT_TRUE(kvtest::RunUntilIdle());
}

}  // namespace
