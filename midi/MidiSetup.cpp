// The setup dialog's lists and what OK applies.
#include "midi/MidiSetup.h"

#include "midi/MidiDeviceList.h"
#include "midi/MidiMain.h"

namespace {

// The index is taken before the entry is added. With ports 0 and 1 and current 1, the list holds
// two entries when port 1 comes up, so selected becomes 2. A current id that is not among the
// ports leaves "- none -" selected.
void FillPorts(CMidiSetup::SList& list, const std::vector<SMidiDevice>& ports, int current) {
  list.entries = {{L"- none -", CMidiSetup::kNoPort}};
  list.selected = 0;
  for (const SMidiDevice& port : ports) {
    if (port.id == current) list.selected = static_cast<int>(list.entries.size());
    list.entries.push_back({port.name, port.id});
  }
}

}  // namespace

int CMidiSetup::SList::SelectedData(int fallback) const {
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return fallback;
  return entries[static_cast<std::size_t>(selected)].data;
}

bool CMidiSetup::OnInitDialog() {
  FillPorts(input, ListMidiInputs(), m_main ? m_main->GetInputDevice(nullptr) : kNoPort);
  FillPorts(output, ListMidiOutputs(), m_main ? m_main->GetOutputDevice(nullptr) : kNoPort);
  const int current = m_main ? m_main->GetMode() : 0;
  mode.entries.clear();
  // This list has no "none" entry. A mode that matches no entry leaves nothing selected, and OK
  // then sets mode 0.
  mode.selected = -1;
  for (const SMidiMode& m : ListMidiModes()) {
    if (m.mode == current) mode.selected = static_cast<int>(mode.entries.size());
    mode.entries.push_back({m.name, m.mode});
  }
  return true;
}

// The three steps are independent: a port that fails to open is reported, and the rest of the
// choice is still applied.
void CMidiSetup::DoDataExchange(bool saving) {
  if (!saving || !m_main) return;
  if (setBusy) setBusy(true);
  if (m_main->OpenInput(input.SelectedData(kNoPort), false) != S_OK && showError)
    showError(L"Cannot open midi input port");
  if (m_main->OpenOutput(output.SelectedData(kNoPort), false) != S_OK && showError)
    showError(L"Cannot open midi output port");
  m_main->SetMode(mode.SelectedData(0));
  if (setBusy) setBusy(false);
}
