#pragma once

// The key and layer assignments of the hardware monitor remotes (remotes 0..15, four layers of
// 13 keys: keys 0..11 and the level encoder 12) and of the desktop controller's front panel
// (remote 256, eight rows of 14 controls: keys 0..12 and the encoder 13), with the observers of
// their changes. The profile's remote manager implements it.

#include "KvTypes.h"

#include <memory>
#include <string>

// Key modes; the names are RemoteKeyModeNames.
enum : int {
  KM_RAW = 0,
  KM_LATCH = 1,
  KM_MULTI = 2,
  KM_ONE_SHOT = 3,
  KM_NONE = 4,
};

inline constexpr unsigned kGulmoRemotes = 16;  // hardware remote slots 0..15
inline constexpr unsigned kGulmoDesk = 256;    // the desktop controller's remote number
inline constexpr unsigned kGulmoLayers = 4;    // layers of a hardware remote
inline constexpr unsigned kGulmoKeys = 13;     // assignments per layer (12 is the encoder)
inline constexpr unsigned kDeskRows = 8;       // rows of the desktop controller
inline constexpr unsigned kDeskControls = 14;  // assignments per row (13 is the encoder)

// One key's assignment. Colours are words 0xAABBGGRR (red in the low byte); only the desktop
// controller shows them.
struct SKeyAssign {
  int mode = KM_NONE;
  int hold = 0;  // hold time in units of 100 ms
  u32 onColour = 0xFFFFFFFFu;
  u32 offColour = 0xFFFFFFFFu;
  int row = -1;  // row of the assigned parameter in the monitor processing's set; -1 unassigned
  bool operator==(const SKeyAssign&) const = default;
};

// The colour forms in one place: an assignment's 0xAABBGGRR word, the 0xRRGGBB number that
// profile files store and that the desktop controller's LEDs take (R x 65536 + G x 256 + B), and
// the 0x00BBGGRR value that the dialogs' colour cells and choosers work with.
constexpr u32 KeyColourToRgb(u32 colour) {
  return (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
}
// Alpha is 255.
constexpr u32 KeyColourFromRgb(u32 rgb) {
  return 0xFF000000u | (rgb >> 16 & 0xFFu) | (rgb & 0xFF00u) | (rgb & 0xFFu) << 16;
}

// Alpha is 255.
constexpr u32 KeyColourFromColorref(u32 colorref) {
  return 0xFF000000u | (colorref & 0x00FFFFFFu);
}
constexpr u32 KeyColourToColorref(u32 colour) {
  return colour & 0x00FFFFFFu;
}

// Events of IKvGulmoConfCallback::OnGulmoConfChanged.
enum : int {
  GC_KEY = 0,    // the assignment of (remote, layer, key) changed
  GC_LAYER = 1,  // the active flag of (remote, layer) changed
};

// An observer of the assignments. The result is not looked at.
class IKvGulmoConfCallback {
 public:
  // GC_KEY: `assignment` is the new, normalised one. GC_LAYER: key is 0 and `assignment` is an
  // unassigned key.
  virtual HRESULT OnGulmoConfChanged(int event, unsigned remote, unsigned layer, int key,
                                     const SKeyAssign* assignment) = 0;

 protected:
  ~IKvGulmoConfCallback() = default;
};

// Below, a layer is a remote's layer 0..3 or the desktop controller's row 0..7.
class IKvGulmoConfig {
 public:
  // The 16 remote serials; an empty one is a free slot.
  virtual const std::wstring* GetRemoteNames() = 0;
  // Stores the assignment normalised; 0x80000003 for a remote, layer or key out of range or a
  // remote without client, E_ACCESSDENIED without the monitor parameter set.
  virtual HRESULT SetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign assignment) = 0;
  virtual HRESULT GetKeyAssign(unsigned remote, unsigned layer, unsigned key, SKeyAssign* out) = 0;
  // Fills the layers (layer < 0: all) from the monitors' default controls (monitor < 0: any).
  virtual HRESULT AssignDefaultKeys(unsigned remote, int layer, int monitor) = 0;
  virtual HRESULT SetLayerActive(unsigned remote, unsigned layer, bool active) = 0;
  virtual bool GetLayerActive(unsigned remote, unsigned layer) = 0;
  // A copy of the layer's assignments (count 13 for a remote, 14 for the desktop controller);
  // null and count 0 for a remote without client or a layer out of range.
  virtual std::unique_ptr<SKeyAssign[]> GetLayerKeys(unsigned remote, unsigned layer, unsigned* count) = 0;
  virtual HRESULT SetLayerKeys(unsigned remote, unsigned layer, unsigned count, const SKeyAssign* keys) = 0;
  // Handle 1..16, or 0 for a null callback or a full table.
  virtual unsigned RegisterConfCallback(IKvGulmoConfCallback* cb) = 0;
  virtual bool UnregisterConfCallback(unsigned handle) = 0;

 protected:
  ~IKvGulmoConfig() = default;
};
