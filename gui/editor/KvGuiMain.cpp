// The GUI library's entry pair, the only symbols the library exports.

#include <new>

#include "GuiMaster.h"
#include "gui/editor/KvGuiMaster.h"
#include "platform/view/wx/WxViewHost.h"

extern "C" KV_EXPORT CGuiMaster* KvGuiMain() {
  try {
    // The editor's frames open in the host's wx windows.
    VSTGUI::CWxViewHost::install();
    return new CKvGuiMaster();
  } catch (...) {
    // No exception leaves the library.
    return nullptr;
  }
}

extern "C" KV_EXPORT const char* KvGuiVersion() {
  return "5.8.1.6";
}
