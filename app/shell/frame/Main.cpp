// korvan: the program. One instance per user (a later start hands its files to the running one
// unless "-m" or "/m" is given); the wx frame runs on the UI loop shared with GLib.

#include <glib-unix.h>
#include <signal.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include <memory>
#include <string>
#include <vector>

#include "EuConMaster.h"
#include "GuiMaster.h"
#include "KvUnitMain.h"
#include "MidiMaster.h"
#include "app/dialogs/wx/VisibleScrollBars.h"
#include "app/inventory/InventoryMaster.h"
#include "app/devices/wx/WxDeviceListDialog.h"
#include "app/devices/wx/WxCloneDialog.h"
#include "app/devices/wx/WxRoutingPresetDialog.h"
#include "app/inventory/ThunderboltManager.h"
#include "app/profile/ProfileManager.h"
#include "app/profile_editor/wx/WxMonCtrlConf.h"
#include "app/shell/core/KorvanApp.h"
#include "app/shell/core/MainFrame.h"
#include "app/shell/core/SingleInstance.h"
#include "app/shell/frame/WxMainFrame.h"
#include "app/shell/frame/WxShellDialogs.h"
#include "platform/loop/GLibLoop.h"
#include "platform/session/SessionInhibitor.h"

namespace {

std::vector<std::string> g_args;

class CKorvanWxApp : public wxApp {
 public:
  bool OnInit() override {
    wxInitAllImageHandlers();
    SAppParts parts;
    parts.makeWindow = [](CMainFrame& frame) { return MakeWxFrameWindow(frame); };
    parts.makeEuCon = KvEuConMain;
    parts.makeMidi = KvMidiMain;
    parts.makeGui = KvGuiMain;
    parts.instancePath = shell::InstanceSocketPath();
    parts.makeSessionInhibitor = [] { return std::make_unique<CSessionInhibitor>(); };
    parts.hooks.optionsDialog = [](CKorvanApp& app) { ShowOptionsDialog(app); };
    parts.hooks.makeTrayMenu = [](CKorvanApp& app, int mode) { return MakeTrayMenu(app, mode); };
    parts.hooks.aboutDialog = [](CKorvanApp& app) {
      const shell::SLibraryVersions versions{KvGuiVersion(), KvUnitVersion(), KvMidiVersion(),
                                             KvEuConVersion(), GetThunderboltDriverVersion()};
      ShowAboutDialog(app.GetInventory(), versions);
    };
    parts.hooks.deviceList = [this] {
      CInventoryMaster* inventory = m_app->GetInventory();
      ShowDeviceList(wxTheApp->GetTopWindow(), inventory, MakeDeviceListEnv(inventory));
    };
    parts.hooks.cloneDialog = [](CInventoryMaster* inventory, CKvSetup* setup,
                                 std::function<void()> pickFile) {
      ShowCloneDialog(inventory, setup, std::move(pickFile));
    };
    parts.hooks.routingPresets = [this] {
      SRoutingPresetEnv env;
      env.openDeviceList = [this] {
        if (CMainFrame* frame = m_app->GetMainFrame()) frame->OnCommand(ID_DEVICE_LIST);
      };
      ShowRoutingPresets(nullptr, m_app->GetInventory(), std::move(env));
    };
    parts.hooks.monitorProfile = [this](IKvGroups* groups, IKvProfMan* profiles) {
      CInventoryMaster* inventory = m_app->GetInventory();
      ShowMonitorProfile(wxTheApp->GetTopWindow(), groups, profiles,
                         MakeMonCtrlEnv(inventory, inventory, [this] {
                           if (CMainFrame* frame = m_app->GetMainFrame()) frame->OnCommand(ID_DEVICE_LIST);
                         }));
    };
    parts.hooks.loadProfile = [this](const std::string& path, LoadingStatusDialog& dialog,
                                     bool noWait) -> HRESULT {
      CProfileManager* profiles = m_app->GetProfileManager();
      return profiles ? profiles->LoadProfile(path, dialog, noWait) : E_FAIL;
    };
    parts.hooks.saveProfile = [this](const std::string& path) -> HRESULT {
      CProfileManager* profiles = m_app->GetProfileManager();
      if (profiles && profiles->SaveProfile(path)) return S_OK;
      return E_FAIL;
    };
    m_app = std::make_unique<CKorvanApp>(std::move(parts));
    if (!m_app->InitInstance(g_args)) {
      m_app.reset();
      return false;
    }
    // Told to end (log-out, kill, Ctrl+C): the close path on this thread, so the settings are kept.
    for (int sig : {SIGTERM, SIGINT}) m_signalSources.push_back(g_unix_signal_add(sig, OnSignal, this));
    return true;
  }
  int OnExit() override {
    for (guint source : m_signalSources) g_source_remove(source);
    m_signalSources.clear();
    if (m_terminateRetry) g_source_remove(m_terminateRetry);
    m_terminateRetry = 0;
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    return wxApp::OnExit();
  }

 private:
  static gboolean OnSignal(gpointer self) {
    static_cast<CKorvanWxApp*>(self)->Terminate();
    return G_SOURCE_CONTINUE;
  }

  // Open dialogs are cancelled first; the frame closes once their loops have returned.
  void Terminate() {
    if (m_terminateRetry) return;
    if (wxEventLoopBase::GetActive() != GetMainLoop()) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(window, wxDialog);
        if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
      }
      m_terminateRetry = g_timeout_add(
          50,
          [](gpointer self) -> gboolean {
            auto* app = static_cast<CKorvanWxApp*>(self);
            app->m_terminateRetry = 0;
            app->Terminate();
            return G_SOURCE_REMOVE;
          },
          this);
      return;
    }
    if (CMainFrame* frame = m_app ? m_app->GetMainFrame() : nullptr) frame->OnTerminate();
    // The frame goes at the next idle pass, and a signal is no window event that brings one.
    WakeUpIdle();
  }

  std::unique_ptr<CKorvanApp> m_app;
  std::vector<guint> m_signalSources;
  guint m_terminateRetry = 0;
};

}  // namespace

int main(int argc, char** argv) {
  g_args.assign(argv, argv + argc);
  UseVisibleScrollBars();
  CGLibLoop loop;
  wxApp::SetInstance(new CKorvanWxApp);
  return wxEntry(argc, argv);
}
