#pragma once

// The GUI host's logic: CGuiFrame owns the GUI library's master while connected, drives it with
// the 200 ms tick (Update on every third), and answers the editor's size requests scaled by the
// display scale. Its window (a child of the client view) is a IGuiFrameWindow: the wx child in
// the program, a double in tests.

#include "IGuiCont.h"
#include "KvTypes.h"
#include "platform/loop/KvLoop.h"

class CGuiMaster;
class CKorvanApp;

class IGuiFrameWindow {
 public:
  virtual ~IGuiFrameWindow() = default;
  // The window the editor is opened in (a wxWindow*).
  virtual void* NativeWindow() = 0;
  virtual void GetFrameSize(int* width, int* height) = 0;
  virtual void SetFrameSize(int width, int height) = 0;
  // Repaints the view's background right of x (everything) or below y (up to width).
  virtual void InvalidateRightOf(int x) = 0;
  virtual void InvalidateBelow(int y, int width) = 0;
  // The view's scroll range = the frame's size; then the scroll position goes to the master.
  virtual void UpdateScrollSizes() = 0;
};

class CGuiFrame final : public IGuiCont {
 public:
  static constexpr unsigned kTickMs = 200;

  CGuiFrame(CKorvanApp& app, IGuiFrameWindow& window);
  ~CGuiFrame();
  CGuiFrame(const CGuiFrame&) = delete;
  CGuiFrame& operator=(const CGuiFrame&) = delete;

  // on: opens a master (0; E_FAIL when it cannot open); off: closes it. E_POINTER without a view.
  HRESULT Connect(bool on, void* view);
  void OnTick();
  // Scroll positions of the view.
  void PassScrollPosition(int x, int y);
  CGuiMaster* GetMaster() { return m_master; }
  // IGuiCont
  void SetSize(unsigned width, unsigned height) override;

  // ceil(value x scale).
  static int Scale(unsigned value, double scale);

 private:
  CKorvanApp& m_app;
  IGuiFrameWindow& m_window;
  CGuiMaster* m_master = nullptr;
  void* m_view = nullptr;
  UINT_PTR m_timer = 0;
  u32 m_ticks = 0;
};
