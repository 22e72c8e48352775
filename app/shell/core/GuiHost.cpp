/*
 * Opens and closes the GUI master, ticks it while it is open and resizes its frame on request.
 * Connect creates the master and hands its view states to the app; disconnecting or destroying the
 * host takes them back. The timer starts with the first successful connect and runs until
 * destruction, so ticks without a master do nothing.
 */
#include "app/shell/core/GuiHost.h"

#include <cmath>

#include "GuiMaster.h"
#include "GuiSettings.h"
#include "app/inventory/InventoryMaster.h"
#include "app/profile/ProfileManager.h"
#include "app/shell/RegistrySettings.h"
#include "app/shell/core/KorvanApp.h"

CGuiFrame::CGuiFrame(CKorvanApp& app, IGuiFrameWindow& window) : m_app(app), m_window(window) {}

CGuiFrame::~CGuiFrame() {
  if (m_timer) KillTimer(nullptr, m_timer);
  if (m_master) {
    m_master->Close();
    delete m_master;
    m_app.SetViewStates(nullptr);
  }
}

HRESULT CGuiFrame::Connect(bool on, void* view) {
  if (!view) return E_POINTER;
  m_view = view;
  if (on) {
    if (m_master) return S_OK;
    if (!m_app.Parts().makeGui) return E_FAIL;
    m_master = m_app.Parts().makeGui();
    if (!m_master) return E_FAIL;
    const SGuiSettings settings = CRegistrySettings::ReadOptions();
    CProfileManager* profiles = m_app.GetProfileManager();
    // A master that fails to open is closed and deleted here, before the app gets its view states
    // or a timer starts.
    if (!m_master->Open(m_app.GetInventory(), profiles, m_window.NativeWindow(), this, &settings)) {
      m_master->Close();
      delete m_master;
      m_master = nullptr;
      return E_FAIL;
    }
    m_app.SetViewStates(m_master->GetLOParams());
    // A reconnect finds the timer still running and must not start a second one.
    if (!m_timer) m_timer = KvSetTimer(0, kTickMs, [this] { OnTick(); });
    return S_OK;
  }
  if (m_master) {
    m_master->Close();
    delete m_master;
    m_master = nullptr;
    m_app.SetViewStates(nullptr);
  }
  return S_OK;
}

void CGuiFrame::OnTick() {
  if (!m_master) return;
  m_master->Idle();
  if (++m_ticks >= 3) {
    m_ticks = 0;
    // Checked again because Idle may have led to a disconnect.
    if (m_master) m_master->Update();
  }
}

void CGuiFrame::PassScrollPosition(int x, int y) {
  if (m_master) m_master->SetSize(x, y);
}

// Rounds up: 333 at 1.25 is 416.25 and gives 417.
int CGuiFrame::Scale(unsigned value, double scale) {
  // A little tolerance, so that 1.5 x 400 stays 600 despite rounding in the scale itself.
  return static_cast<int>(std::ceil(value * scale - 1e-9));
}

void CGuiFrame::SetSize(unsigned width, unsigned height) {
  int oldWidth = 0, oldHeight = 0;
  m_window.GetFrameSize(&oldWidth, &oldHeight);
  const double scale = m_app.DisplayScale();
  const int w = Scale(width, scale);
  const int h = Scale(height, scale);
  m_window.SetFrameSize(w, h);
  // Only shrinking uncovers background. From 600x400 to 500x300, this repaints right of 500, then
  // below 300 up to width 500.
  if (w < oldWidth) m_window.InvalidateRightOf(w);
  if (h < oldHeight) m_window.InvalidateBelow(h, w < oldWidth ? w : oldWidth);
  m_window.UpdateScrollSizes();
}
