#pragma once

// The native text field that a CTextEdit opens over itself while it has the focus. The field
// reports Return, Tab and Escape to the edit (CTextEdit::platformOnKeyDown) and the loss of its
// own focus (CTextEdit::platformLooseFocus); the edit closes it by deleting it.

#include <string>

namespace VSTGUI {

class IPlatformTextEdit {
 public:
  virtual ~IPlatformTextEdit() = default;
  virtual std::string getText() const = 0;
  virtual void setText(const std::string& text) = 0;
  // The edit's rectangle, font or colours changed.
  virtual void updateSize() = 0;
};

}  // namespace VSTGUI
