#pragma once

// The mapper of mode 1, for an encoder controller with 32 endless encoders in four rows of eight
// (each with a push switch and an LED ring), a two-line display of 55 characters above each row,
// and buttons. It binds each encoder to one parameter of one converter channel, pages through the
// AD or DA channels of all units in a channel view (four functions of eight channels) or a
// function view (one function of 32 channels), and talks to the controller only on MIDI channel 1
// and only after the controller has answered its SysEx query. UI thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "midi/C4KnobCell.h"
#include "midi/MidiMain.h"

class CC4MidiMapper : public IMidiMapper {
 public:
  static constexpr int kCells = 32;
  static constexpr int kRows = 4;
  static constexpr int kLineLength = 55;
  static constexpr unsigned kBufferSize = 512;

  CC4MidiMapper();
  // Switches the controller off when it is active.
  ~CC4MidiMapper() override;
  CC4MidiMapper(const CC4MidiMapper&) = delete;
  CC4MidiMapper& operator=(const CC4MidiMapper&) = delete;

  HRESULT Activate(CMidiMain* owner) override;
  HRESULT Deactivate() override;
  HRESULT Reset() override;
  HRESULT Relayout() override;
  HRESULT OnMidiIn(unsigned count, const u8* bytes) override;
  tKvResult OnParamChanged(CMidiUnit* unit, int event, unsigned row, float value,
                           const std::wstring* text) override;
  HRESULT OnTimer() override;
  HRESULT GetState(unsigned* length, const u8** data) override;
  HRESULT SetState(unsigned length, const u8* data) override;

  HRESULT OnShortMessage(unsigned length, const u8* bytes);
  HRESULT BuildLayout(int view, int side, int function, int page);
  HRESULT AssignCell(int cell, int side, int function, int g);

  // For the cells: three bytes to the controller, only while online.
  HRESULT SendShort(u8 status, u8 data1, u8 data2);
  // Puts the cell's value text on its part of the lower display line, sent when send is set.
  HRESULT WriteCellText(int cell, bool send);
  // Sends a display line, only while online.
  HRESULT WriteLcd(int row, bool upper);

  bool Online() const { return m_online; }
  int View() const { return m_view; }
  int Side() const { return m_side; }
  int Function(int side) const { return m_function[static_cast<std::size_t>(side)]; }
  int Page(int side) const { return m_page[static_cast<std::size_t>(side)]; }
  int ChannelTotal() const { return m_total; }
  // A display line as it is kept (row 0..3).
  std::string Line(int row, bool upper) const;
  CC4KnobCell* Cell(int cell) const;

 private:
  void GoOnline();
  HRESULT Rebuild();
  std::array<char, kLineLength>& LineOf(int row, bool upper);

  bool m_online = false;
  CMidiMain* m_owner = nullptr;
  std::unique_ptr<u8[]> m_buffer;
  unsigned m_length = 0;
  int m_state = 0;  // 0 idle, 1 collecting a SysEx, 2 collecting a short message
  std::vector<std::unique_ptr<CC4KnobCell>> m_cells;
  int m_view = 0, m_side = 0, m_functionCount = 6, m_total = 0;
  std::array<int, 2> m_function{}, m_page{};
  std::unique_ptr<u8[]> m_stateBytes;
  std::array<std::array<char, kLineLength>, 2 * kRows> m_lines{};
};
