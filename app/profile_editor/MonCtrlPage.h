#pragma once

#include <string>

struct SDevInfo;

// What the monitor-profile sheet offers its pages.
class IMonCtrlSheet {
 public:
  // Shows the desktop-controller page while `device` is a desktop monitor controller, else hides it.
  virtual void UpdateSelvaPage(const SDevInfo* device) = 0;
  // Runs the import from another profile file and refreshes the pages it touches.
  virtual void OnImportFromProfile() = 0;
  // Redraws the fold-down page's matrix when its window exists.
  virtual void RefreshFoldDownPage() = 0;

 protected:
  ~IMonCtrlSheet() = default;
};

// A page of the monitor-profile sheet. A page takes part in the sheet's notifications by deriving
// from the observer interfaces it needs (IKvGrpCallback, IKvInventCallback, IKvParCallback,
// IKvInventParamCB, IKvGulmoConfCallback); the sheet finds them by a cast and never registers a
// page with the model. Notifications may arrive before the page's window exists.
class CMonCtrlPage {
 public:
  virtual ~CMonCtrlPage() = default;
  // The tab's text.
  virtual std::string Title() const = 0;
};

// Whether a character typed while renaming a tree item is let through: the editor's trees take
// 7-bit text only.
bool LabelEditAccepts(unsigned character);
