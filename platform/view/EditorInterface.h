#pragma once

// What a frame asks of the editor that owns it: the knob mode, the begin/end of a user edit
// (by control tag), approval of a size change, the frame itself, and the DPI hook that runs after
// the frame's scale factor changed.

#include "Rect.h"

namespace VSTGUI {

class CFrame;

enum CKnobMode { kCircularMode = 0, kRelativCircularMode, kLinearMode };

class VSTGUIEditorInterface {
 public:
  virtual int32 getKnobMode() const { return kLinearMode; }
  virtual void beginEdit(int32 /*index*/) {}
  virtual void endEdit(int32 /*index*/) {}
  virtual bool beforeSizeChange(const CRect& /*newSize*/, const CRect& /*oldSize*/) { return true; }
  virtual CFrame* getFrame() { return frame; }
  virtual void OnDpiChanged() {}
  virtual ~VSTGUIEditorInterface() = default;

 protected:
  CFrame* frame = nullptr;
};

}  // namespace VSTGUI
