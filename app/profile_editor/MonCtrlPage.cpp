/*
 * Limits label typing to 7-bit characters, codes 0 to 127.
 */
#include "MonCtrlPage.h"

bool LabelEditAccepts(unsigned character) {
  return character < 128;
}
