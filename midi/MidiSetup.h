#pragma once

// The rules of the "Midi Setup" dialog, apart from its window: the three drop-down lists (input
// port, output port, mode) with the item data of each entry, filled when the dialog opens, and
// what OK does with the choice. OK always reopens both ports and sets the mode, also when nothing
// changed; a port that cannot be opened is reported and left closed. Cancel changes nothing.

#include <functional>
#include <string>
#include <vector>

#include "KvTypes.h"

class CMidiMain;

class CMidiSetup {
 public:
  static constexpr int kDialogId = 101;
  static constexpr int kInputListId = 1002;
  static constexpr int kOutputListId = 1003;
  static constexpr int kModeListId = 1004;
  static constexpr int kNoPort = -1;

  struct SEntry {
    std::wstring text;
    int data = 0;
  };
  // A drop-down list: its entries and the selected one (-1 none).
  struct SList {
    std::vector<SEntry> entries;
    int selected = -1;
    // The item data of the selected entry; fallback when nothing is selected.
    int SelectedData(int fallback) const;
  };

  // main may be null: the lists then show no open port and mode 0, and OK does nothing.
  explicit CMidiSetup(CMidiMain* main) : m_main(main) {}

  // Fills the three lists from the machine's ports and the main's state; true.
  bool OnInitDialog();
  // saving: OK was pressed; the lists hold the user's choice. Reopens both ports and sets the
  // mode, reporting a port that cannot be opened through showError.
  void DoDataExchange(bool saving);

  SList input, output, mode;
  // The error box (the text of a failure); the wait cursor while OK applies the choice.
  std::function<void(const std::wstring& text)> showError;
  std::function<void(bool busy)> setBusy;

 private:
  CMidiMain* m_main;
};
