// The program's icon: the vector picture is the one source, rasterised here at each size asked
// so that small sizes stay sharp (no scaled-down bitmap) and every size shows the same picture.

#include "app/shell/frame/ProgramIcon.h"

#include <wx/bmpbndl.h>
#include <wx/icon.h>

#include <string>

#include "app/shell/frame/ProgramIconSvg.h"

namespace shell {

const std::vector<int>& ProgramIconSizes() {
  static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
  return sizes;
}

wxBitmap ProgramIconBitmap(int size) {
  if (size <= 0) return wxBitmap();
  // The parser takes a writable copy; the compiled-in text stays as it is.
  std::string svg(kProgramIconSvg);
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(svg.data(), wxSize(size, size));
  if (!bundle.IsOk()) return wxBitmap();
  return bundle.GetBitmap(wxSize(size, size));
}

wxIconBundle ProgramIcons() {
  wxIconBundle icons;
  for (int size : ProgramIconSizes()) {
    const wxBitmap bitmap = ProgramIconBitmap(size);
    if (!bitmap.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    icons.AddIcon(icon);
  }
  return icons;
}

}  // namespace shell
