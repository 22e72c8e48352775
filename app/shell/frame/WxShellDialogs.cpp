#include "app/shell/frame/WxShellDialogs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/weakref.h>

#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/OptionsRecord.h"
#include "app/shell/frame/ProgramIcon.h"
#include "app/shell/frame/WxMainFrame.h"
#include "app/shell/wx/ModalDialogs.h"
#include "app/shell/wx/ToolkitFunction.h"
#include "app/shell/wx/WxLoadingStatusView.h"

using namespace shell;

namespace {

wxDialog* g_options = nullptr;
wxDialog* g_about = nullptr;
// The box that says there is no notification area, while it is open.
wxWeakRef<wxDialog> g_noTray;

class COptions : public wxDialog {
 public:
  explicit COptions(CKorvanApp& app) : wxDialog(nullptr, wxID_ANY, "Options"), m_app(app) {
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = ConvertDialogToPixels(wxSize(4, 4)).x;
    auto group = [&](const char* title) {
      auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
      top->Add(box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap * 2);
      return box;
    };
    auto list = [&](wxStaticBoxSizer* box, const char* label, int id) {
      auto* row = new wxBoxSizer(wxHORIZONTAL);
      row->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, label), 1, wxALIGN_CENTER_VERTICAL);
      auto* choice = new wxChoice(box->GetStaticBox(), id);
      for (const SOptionItem& item : OptionItems(id)) choice->Append(item.text);
      choice->SetMinSize(ConvertDialogToPixels(wxSize(100, -1)));
      row->Add(choice, 0);
      box->Add(row, 0, wxEXPAND | wxALL, gap);
      return choice;
    };
    auto check = [&](wxStaticBoxSizer* box, const char* label, int id) {
      auto* c = new wxCheckBox(box->GetStaticBox(), id, label);
      box->Add(c, 0, wxALL, gap);
      return c;
    };
    wxStaticBoxSizer* general = group("General");
    m_tray = list(general, "Show in:", IDC_TRAY_MODE);
    m_colours = list(general, "Colour scheme:", IDC_COLOUR_SCHEME);
    wxStaticBoxSizer* settings = group("Settings");
    m_openLast = check(settings, "Open last setting file at startup", IDC_OPEN_LAST_FILE);
    m_saveSettings = list(settings, "When Korvan closes:", IDC_SAVE_SETTINGS);
    wxStaticBoxSizer* profiles = group("Profiles");
    m_openProfile = check(profiles, "Open last profile at startup", IDC_OPEN_LAST_PROFILE);
    m_saveProfile = list(profiles, "When Korvan closes:", IDC_SAVE_PROFILE);
    wxStaticBoxSizer* matrix = group("Matrix Views");
    m_matrix = list(matrix, "Maximum size:", IDC_MATRIX_SIZE);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0);
    top->AddStretchSpacer();
    top->Add(buttons, 0, wxEXPAND | wxALL, gap * 2);
    SetSizer(top);
    // The dialog's design size, grown where this display's font needs more room, so that the
    // buttons are never cut off.
    wxSize size = ConvertDialogToPixels(wxSize(195, 253));
    size.IncTo(top->CalcMin());
    SetClientSize(size);
    Layout();
    CentreOnScreen();

    const SOptionsControls c = OptionsControlsFrom(CRegistrySettings::ReadOptions());
    m_tray->SetSelection(c.trayMode);
    m_colours->SetSelection(c.colourScheme);
    m_saveSettings->SetSelection(c.saveSettings);
    m_saveProfile->SetSelection(c.saveProfile);
    m_matrix->SetSelection(c.matrixSize);
    m_openLast->SetValue(c.openLastFile);
    m_openProfile->SetValue(c.openLastProfile);
    Bind(wxEVT_BUTTON, &COptions::OnOk, this, wxID_OK);
  }

 private:
  void OnOk(wxCommandEvent&) {
    SOptionsControls c;
    c.trayMode = m_tray->GetSelection();
    c.colourScheme = m_colours->GetSelection();
    c.saveSettings = m_saveSettings->GetSelection();
    c.saveProfile = m_saveProfile->GetSelection();
    c.matrixSize = m_matrix->GetSelection();
    c.openLastFile = m_openLast->GetValue();
    c.openLastProfile = m_openProfile->GetValue();
    // Options that could not be stored are not kept: the box says why, over this dialog, which
    // stays open to try again or to cancel.
    std::string refusal;
    if (!m_app.WriteOptions(OptionsRecordFrom(CRegistrySettings::ReadOptions(), c), &refusal)) {
      wxMessageBox(wxString::FromUTF8(refusal), "Korvan", wxOK | wxICON_ERROR, this);
      return;
    }
    EndModal(wxID_OK);
  }

  CKorvanApp& m_app;
  wxChoice *m_tray, *m_colours, *m_saveSettings, *m_saveProfile, *m_matrix;
  wxCheckBox *m_openLast, *m_openProfile;
};

wxFrame* MainWindow(CKorvanApp& app) {
  CMainFrame* frame = app.GetMainFrame();
  return frame ? GetWxMainFrame(frame->Window()) : nullptr;
}

// The modal dialogs open now, oldest first, the toolkit's boxes and file choosers among them
// (the program's one list, ModalDialogs.h).
std::vector<wxDialog*> OpenModals() {
  const CModalDialogs* modals = CModalDialogs::Latest();
  return modals ? modals->Open() : std::vector<wxDialog*>{};
}

}  // namespace

bool DialogsOpen() {
  return !OpenModals().empty() || GetWxLoadingStatusWindow() != nullptr;
}

void RaiseOpenDialogs() {
  // The window takes no input while one is open: they come over it, a file's loading box first
  // (nothing modal opens before it: a load starts from the main loop or the start), then the
  // modal dialogs from the oldest to the one that waits for its answer, or nothing could be
  // reached. The box that says there is no notification area comes over the loading box, which it
  // would otherwise hide in part, and below the dialogs that wait for an answer.
  if (wxWindow* loading = GetWxLoadingStatusWindow(); loading && loading->IsShown()) loading->Raise();
  if (g_noTray && g_noTray->IsShown()) g_noTray->Raise();
  for (wxDialog* dialog : OpenModals()) {
    if (!dialog->GetHandle()) continue;
    if (dialog->IsIconized()) dialog->Iconize(false);
    dialog->Raise();
  }
}

void ShowMainWindow(wxFrame* window) {
  if (!window) return;
  // A minimise of ours the toolkit has not told of yet is not to hide the window into the tray
  // once it does: this show came after it.
  MainWindowShowAsked(window);
  // A window hidden while minimised may no longer read minimised and still be mapped so, and the
  // tray-only start's window reads as shown and not minimised until the window manager has mapped
  // it minimised: it is restored whatever it reads.
  window->Iconize(false);
  window->Show();
  window->Raise();
  RaiseOpenDialogs();
}

namespace {

class CTrayIcon : public wxTaskBarIcon {
 public:
  explicit CTrayIcon(CKorvanApp& app) : m_app(app) {
    // The toolkit's tray icon reports a left click as its press only. A window that a dialog
    // waits over is not hidden: the dialog would stay behind, over a window that takes no input,
    // or go with it unseen. It comes to the front with its dialogs instead.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
      wxFrame* window = MainWindow(m_app);
      if (!window) return;
      if (!DialogsOpen() && TrayClickHides(window->IsShown(), window->IsActive(), window->IsIconized()))
        window->Hide();
      else
        ShowMainWindow(window);
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
      wxFrame* window = MainWindow(m_app);
      if (!window) return;
      switch (event.GetId()) {
        case 1:
          ShowMainWindow(window);
          break;
        case 2:
          // Refused while a dialog is open, as the left click's hide is.
          if (DialogsOpen())
            ShowMainWindow(window);
          else
            window->Hide();
          break;
        case 4:
          // Posted, so the close with its save prompts runs after the menu. Not while a modal
          // dialog waits for its answer, as File > Exit and its key are not.
          window->CallAfter([window] {
            if (OpenModals().empty()) window->Close(false);
          });
          break;
      }
    });
  }

 protected:
  wxMenu* CreatePopupMenu() override {
    // While a modal dialog waits, the toolkit passes no click to the entries of a menu shown
    // over the icon (its modal grab): the menu would close having done nothing. The window
    // comes to the front with its dialogs instead, which is all its entries could do then (Hide
    // and Quit wait for the dialog).
    if (!OpenModals().empty()) {
      ShowMainWindow(MainWindow(m_app));
      return nullptr;
    }
    auto* menu = new wxMenu;
    menu->Append(1, "Show");
    menu->Append(2, "Hide");
    menu->AppendSeparator();
    menu->Append(4, "Quit");
    return menu;
  }

 private:
  CKorvanApp& m_app;
};

// The toolkit's tray icon is a window of its own (a plug) that a tray host takes in when it runs
// and lets go when it ends; the icon docks again by itself with the next host, one that starts
// after the program too. wx tells neither, so the icon's window is looked at: the toolkit's
// top-level window of the tray icon class that the icon's SetIcon made.
struct SToolkitList {
  void* data;
  SToolkitList* next;
  SToolkitList* prev;
};
using ListToplevels = SToolkitList* (*)();
using FreeList = void (*)(SToolkitList*);
using TypeNameOf = const char* (*)(void*);
using Embedded = int (*)(void*);
using Connect = unsigned long (*)(void*, const char*, void (*)(void*, void*, void*), void*, void*, int);
using Disconnect = void (*)(void*, unsigned long);
using WeakPointer = void (*)(void*, void**);

std::vector<void*> TrayIconWindows() {
  static const auto toplevels = ToolkitFunction<ListToplevels>("gtk_window_list_toplevels");
  static const auto freeList = ToolkitFunction<FreeList>("g_list_free");
  static const auto typeName = ToolkitFunction<TypeNameOf>("g_type_name_from_instance");
  std::vector<void*> found;
  if (!toplevels || !freeList || !typeName) return found;
  SToolkitList* list = toplevels();
  for (SToolkitList* at = list; at; at = at->next) {
    const char* name = at->data ? typeName(at->data) : nullptr;
    if (name && std::strcmp(name, "GtkTrayIcon") == 0) found.push_back(at->data);
  }
  freeList(list);
  return found;
}

extern "C" void TrayIconEmbeddedChanged(void*, void*, void* icon);

class CSystemTrayMenu : public IShellObject {
 public:
  explicit CSystemTrayMenu(CKorvanApp& app) : m_app(app), m_icon(new CTrayIcon(app)) {
    wxIcon icon;
    if (wxFrame* window = MainWindow(app)) icon = window->GetIcon();
    if (!icon.IsOk()) icon.CopyFromBitmap(ProgramIconBitmap(16));
    const std::vector<void*> before = TrayIconWindows();
    m_icon->SetIcon(icon, "Korvan");
    for (void* window : TrayIconWindows())
      if (std::find(before.begin(), before.end(), window) == before.end()) m_plug = window;
    static const auto connect = ToolkitFunction<Connect>("g_signal_connect_data");
    static const auto watch = ToolkitFunction<WeakPointer>("g_object_add_weak_pointer");
    if (!connect || !watch) m_plug = nullptr;
    if (!m_plug) return;
    // Cleared by the toolkit should it ever finalise the window first.
    watch(m_plug, &m_plug);
    m_handler = connect(m_plug, "notify::embedded", TrayIconEmbeddedChanged, this, nullptr, 0);
  }
  ~CSystemTrayMenu() override {
    static const auto disconnect = ToolkitFunction<Disconnect>("g_signal_handler_disconnect");
    static const auto unwatch = ToolkitFunction<WeakPointer>("g_object_remove_weak_pointer");
    if (m_plug) {
      disconnect(m_plug, m_handler);
      unwatch(m_plug, &m_plug);
    }
    m_icon->RemoveIcon();
    m_icon->Destroy();
    // The icon goes (Options set another mode): a window hidden into it would be left with no
    // way back.
    wxFrame* window = MainWindow(m_app);
    if (window && !window->IsBeingDeleted() && !m_app.IsEnding() && !window->IsShown()) ShowMainWindow(window);
  }

  bool ShowsIcon() const override {
    static const auto embedded = ToolkitFunction<Embedded>("gtk_plug_get_embedded");
    if (!m_plug || !embedded) return wxTaskBarIcon::IsAvailable();
    return embedded(m_plug) != 0 && wxTaskBarIcon::IsAvailable();
  }
  bool HasTray() const override { return wxTaskBarIcon::IsAvailable(); }

  // The icon came into a tray or left it. Followed at once, in the toolkit's event: the icon is
  // in the tray before any click on it can come, and the window goes into it first.
  void FollowTray() {
    CMainFrame* frame = m_app.GetMainFrame();
    wxFrame* window = MainWindow(m_app);
    if (!frame || !window || window->IsBeingDeleted() || m_app.IsEnding()) return;
    if (ShowsIcon()) {
      // A window minimised while the icon was on its way (the tray-only start's) or while there
      // was no tray goes into it now, as a minimise does.
      // Not while a dialog is open (as a minimise, WxMainFrame.cpp), nor once a show has come
      // that the toolkit has not told of yet: the window reads as minimised from before it.
      if (window->IsShown() && window->IsIconized() && !DialogsOpen() && !MainWindowShowPending(window))
        frame->OnSize(true);
    } else if (!window->IsShown()) {
      // Its tray has gone: the window hidden into it comes back as an ordinary minimised window,
      // in the window manager's list.
      window->Show();
      window->Iconize(true);
    }
  }

 private:
  CKorvanApp& m_app;
  CTrayIcon* m_icon;
  void* m_plug = nullptr;
  unsigned long m_handler = 0;
};

extern "C" void TrayIconEmbeddedChanged(void*, void*, void* icon) {
  static_cast<CSystemTrayMenu*>(icon)->FollowTray();
}

// Says once, without holding the start, that the icon has no notification area to go to. A box
// of its own, shown once the window has drawn: the start's file goes on loading behind it.
void TellNoTray(CKorvanApp& app) {
  static bool told = false;
  CMainFrame* frame = app.GetMainFrame();
  if (told || !frame || !frame->Window()) return;
  told = true;
  frame->Window()->WhenDrawn([&app] {
    wxFrame* window = MainWindow(app);
    if (!window || window->IsBeingDeleted()) return;
    // Over the main window and gone with it, so that it keeps no program from ending.
    auto* box = new wxDialog(window, wxID_ANY, "Korvan", wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(box, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    auto* text = new wxStaticText(box, wxID_ANY,
                                  "This desktop has no notification area for Korvan's tray icon. The "
                                  "Korvan window stays visible.");
    text->Wrap(box->FromDIP(320));
    row->Add(text, 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(box, wxID_OK, "OK");
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, 10);
    box->SetSizerAndFit(top);
    box->SetEscapeId(wxID_OK);
    box->Bind(wxEVT_BUTTON, [box](wxCommandEvent&) { box->Destroy(); }, wxID_OK);
    box->Bind(wxEVT_CLOSE_WINDOW, [box](wxCloseEvent&) { box->Destroy(); });
    box->CentreOnParent();
    g_noTray = box;
    box->Show();
    // In front of the window, also where no window manager stacks it there.
    box->Raise();
    ok->SetFocus();
  });
}

class CAboutDialog : public wxDialog {
 public:
  CAboutDialog(IKvInvent* inventory, const SLibraryVersions& versions)
      : wxDialog(nullptr, wxID_ANY, "About Korvan"), m_inventory(inventory), m_versions(versions) {
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto at = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(184, 136));
    const wxSize iconSize = size(20, 20);
    new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(std::min(iconSize.x, iconSize.y)), at(9, 11), iconSize);
    auto* title = new wxStaticText(this, 1029, kAboutTitle, at(40, 10), size(137, 20));
    title->SetFont(wxFont(wxFontInfo(wxSize(0, 24)).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Bold()));
    new wxStaticText(this, 1024, BuildVersionText(m_versions), at(7, 38), size(170, 64));
    new wxStaticText(this, 1150, kAboutNotice, at(58, 103), size(119, 8));
    auto* copy = new wxButton(this, 1064, "Copy Information", at(57, 114), size(65, 14));
    copy->SetToolTip(kCopyTooltip);
    auto* ok = new wxButton(this, wxID_OK, "OK", at(127, 114), size(50, 14));
    ok->SetDefault();
    // The toolkit gives the keyboard to the first button, Copy Information, and a focused button
    // takes Return for itself: the box starts on OK, its default, so that Return closes it.
    ok->SetFocus();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopyInformation(); }, 1064);
    CentreOnScreen();
  }

 private:
  void OnCopyInformation() {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(BuildCopyInformation(m_versions, m_inventory)));
    wxTheClipboard->Close();
  }

  IKvInvent* m_inventory;
  SLibraryVersions m_versions;
};

}  // namespace

void ShowAboutDialog(IKvInvent* inventory, const SLibraryVersions& versions) {
  CAboutDialog dialog(inventory, versions);
  g_about = &dialog;
  dialog.ShowModal();
  g_about = nullptr;
}

wxDialog* GetAboutDialog() {
  return g_about;
}

void ShowOptionsDialog(CKorvanApp& app) {
  COptions dialog(app);
  g_options = &dialog;
  dialog.ShowModal();
  g_options = nullptr;
}

wxDialog* GetOptionsDialog() {
  return g_options;
}

std::unique_ptr<IShellObject> MakeTrayMenu(CKorvanApp& app, int trayMode) {
  if (trayMode != 1 && trayMode != 2) return nullptr;
  // The icon is made whether or not a tray host runs now: one that starts later takes it in.
  if (!wxTaskBarIcon::IsAvailable()) TellNoTray(app);
  return std::make_unique<CSystemTrayMenu>(app);
}
