// The encoder controller's mapper.
#include "midi/C4MidiMapper.h"

#include <cstring>

namespace {

// Start byte and four bytes that both directions share. OnMidiIn does not store the 0xF0, so it
// compares from the second byte on.
constexpr u8 kHeader[] = {0xF0, 0x00, 0x00, 0x66, 0x17};
constexpr int kAdFunctions = 6, kDaFunctions = 3;
constexpr int kChannelPage = 8, kFunctionPage = 32;

enum Keying { kPerUnit = 1, kPerChannel = 2, kPerPair = 3 };

struct SFunction {
  const char* label;
  u32 param;
  int style;
};

// The index is the function number: AssignCell tests numbers 0, 1 and 5 here and 2 in kDa, and
// GetState hands the numbers out, so reordering the rows breaks both.
constexpr SFunction kAd[kAdFunctions] = {{"Input", 0x10008, 1}, {"Gain", 0x10010, 1},
                                         {"Delay", 0x10018, 1}, {"Phase", 0x10028, 2},
                                         {"HPF", 0x10030, 2},   {"LineLev", 0x10048, 1}};
constexpr SFunction kDa[kDaFunctions] = {
    {"DA Mute", 0x20010, 2}, {"DA Lev.", 0x20008, 1}, {"DA Src", 0x20000, 1}};
constexpr u32 kHoldParam = 0x10038, kIndicatorParam = 0x10058;

// How the parameter's rows are keyed; 0 when its descriptor cannot be read.
int Keying(IKvParams* params, u32 param) {
  u32 row = 0;
  SParamDesc desc;
  if (params->FindParam(param, 0, &row) != KV_OK || params->GetParamDesc(row, &desc) != KV_OK) return 0;
  return static_cast<int>(desc.flags & 0xF);
}

}  // namespace

CC4MidiMapper::CC4MidiMapper() {
  for (auto& line : m_lines) line.fill(' ');
}

CC4MidiMapper::~CC4MidiMapper() {
  // An inactive mapper has switched the controller off already, and another mapper may own it now.
  if (!m_cells.empty()) Deactivate();
}

// Makes the cells before BuildLayout, which configures them, and queries the controller last; its
// answer leads to GoOnline, which sends the prepared lines and rings. View, side and functions set
// earlier through SetState take effect here.
HRESULT CC4MidiMapper::Activate(CMidiMain* owner) {
  if (!owner) return E_POINTER;
  m_owner = owner;
  m_buffer = std::make_unique<u8[]>(kBufferSize);
  m_length = 0;
  m_cells.clear();
  for (int c = 0; c < kCells; ++c) m_cells.push_back(std::make_unique<CC4KnobCell>(this, c));
  BuildLayout(m_view, m_side, m_function[static_cast<std::size_t>(m_side)],
              m_page[static_cast<std::size_t>(m_side)]);
  Reset();
  return S_OK;
}

HRESULT CC4MidiMapper::Deactivate() {
  if (m_online) {
    for (int c = 0; c < kCells; ++c) SendShort(0xB0, static_cast<u8>(0x20 + c), 0);
    for (int n = 0; n <= 8; ++n) SendShort(0x90, static_cast<u8>(n), 0);
  }
  for (int row = 0; row < kRows; ++row) {
    LineOf(row, true).fill(' ');
    WriteLcd(row, true);
    LineOf(row, false).fill(' ');
    WriteLcd(row, false);
  }
  m_buffer.reset();
  m_length = 0;
  // An empty m_cells also marks the mapper as inactive: OnShortMessage then refuses messages and
  // the destructor does not run this again.
  m_cells.clear();
  return S_OK;
}

// Goes offline, which makes SendShort and WriteLcd drop their output, and so hands the query
// straight to the owner. Output resumes when a reply with the expected header arrives.
HRESULT CC4MidiMapper::Reset() {
  m_online = false;
  static const u8 query[] = {0xF0, 0x00, 0x00, 0x66, 0x17, 0x00, 0xF7};
  if (m_owner) m_owner->SendMidi(sizeof query, query);
  return S_OK;
}

HRESULT CC4MidiMapper::Relayout() {
  return BuildLayout(m_view, m_side, m_function[static_cast<std::size_t>(m_side)],
                     m_page[static_cast<std::size_t>(m_side)]);
}

void CC4MidiMapper::GoOnline() {
  // Must come first, since SendShort and WriteLcd send nothing before it.
  m_online = true;
  static const u8 reply[] = {0xF0, 0x00, 0x00, 0x66, 0x17, 0x21, 0x00, 0xF7};
  if (m_owner) m_owner->SendMidi(sizeof reply, reply);
  // Forced, because m_lastLed may already hold a value that was dropped while offline.
  for (auto& cell : m_cells) cell->Refresh(true, true);
  for (int row = 0; row < kRows; ++row) {
    WriteLcd(row, true);
    WriteLcd(row, false);
  }
}

// A bytewise state machine: 0 idle, 1 inside a system exclusive message, 2 inside a three-byte
// message. State and buffer outlast the call, so a message may arrive in pieces. Only 0x90 and
// 0xB0 start a short message.
HRESULT CC4MidiMapper::OnMidiIn(unsigned count, const u8* bytes) {
  if (count == 0) return S_OK;
  if (!bytes || !m_buffer) return E_POINTER;
  for (unsigned i = 0; i < count; ++i) {
    const u8 b = bytes[i];
    if (b == 0xF0) {
      m_state = 1;
      m_length = 0;
    } else if (b == 0xF7) {
      if (m_state == 1 && m_length >= 4 && std::memcmp(m_buffer.get(), kHeader + 1, 4) == 0) GoOnline();
      m_length = 0;
      m_state = 0;
    } else if (b == 0x90 || b == 0xB0) {
      m_buffer[0] = b;
      m_length = 1;
      m_state = 2;
    } else if (m_state == 0) {
      // Data bytes without their own status byte are skipped: after 90 20 7F, a following 20 00 is
      // ignored.
      continue;
    } else if (b >= 0x80) {
      m_length = 0;
      m_state = 0;
    } else {
      m_buffer[m_length++] = b;
      // Checked after each stored byte, so the index stays below kBufferSize; the rest of an
      // overlong message is skipped in the idle state.
      if (m_length >= kBufferSize) {
        m_length = 0;
        m_state = 0;
      } else if (m_state == 2 && m_length == 3) {
        OnShortMessage(3, m_buffer.get());
        m_length = 0;
        m_state = 0;
      }
    }
  }
  return S_OK;
}

HRESULT CC4MidiMapper::Rebuild() {
  if (!m_owner) return S_OK;
  return BuildLayout(m_view, m_side, m_function[static_cast<std::size_t>(m_side)],
                     m_page[static_cast<std::size_t>(m_side)]);
}

HRESULT CC4MidiMapper::OnShortMessage(unsigned length, const u8* bytes) {
  if (!bytes) return E_POINTER;
  if (length != 3) return E_KV_INVALID;
  if (m_cells.empty()) return E_ACCESSDENIED;
  const int data1 = bytes[1], data2 = bytes[2];
  if (bytes[0] == 0xB0) {
    if (data1 < kCells) m_cells[static_cast<std::size_t>(data1)]->OnEncoder(0, data2);
    return S_OK;
  }
  if (bytes[0] != 0x90) return S_OK;
  // Notes 32..63 are the pushes of cells 0..31. Releases are passed on too, because the cell acts
  // on a short push only at its release.
  if (data1 >= 32 && data1 < 64) {
    m_cells[static_cast<std::size_t>(data1 - 32)]->OnEncoder(1, data2);
    return S_OK;
  }
  if (data1 < 7 || data1 > 20 || data2 <= 64) return S_OK;
  const std::size_t s = static_cast<std::size_t>(m_side);
  const int n = m_functionCount;
  const int t = m_total;
  int& page = m_page[s];
  switch (data1) {
    case 7:
      return m_owner ? BuildLayout(1 - m_view, m_side, m_function[s], 0) : S_OK;
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
    case 16:
      // With two sides, previous and next both switch to the other one. Function and page are kept
      // per side, and Rebuild takes those of the new side.
      m_side = m_side == 0 ? 1 : m_side - 1;
      break;
    case 10:
      m_side = (m_side + 1) % 2;
      break;
    case 11:
    case 12:
      return S_OK;
    case 17:
      m_function[s] = n > 0 ? (m_function[s] == 0 ? n - 1 : m_function[s] - 1) : 0;
      break;
    case 18:
      m_function[s] = n > 0 ? (m_function[s] + 1) % n : 0;
      break;
    case 19: {
      const int step = m_view == 0 ? kChannelPage : kFunctionPage;
      // Going back from page 0 wraps to the last page: 20 channels in steps of 8 give 19 / 8 * 8 =
      // 16.
      if (t == 0)
        page = 0;
      else if (page == 0)
        page = (t - 1) / step * step;
      else if (page >= step)
        page -= step;
      else
        page = 0;
      break;
    }
    case 20: {
      const int step = m_view == 0 ? kChannelPage : kFunctionPage;
      if (t == 0) {
        page = 0;
      } else {
        // With 20 channels in steps of 8 the page goes 0, 8, 16, then 24 % 20 = 4, which the next
        // line turns into 0 so that the sequence restarts at the first channel.
        page = (page + step) % t;
        if (page > 0 && page < step) page = 0;
      }
      break;
    }
    default:
      return S_OK;
  }
  return Rebuild();
}

// A function or page out of range falls back to 0; this is needed because SetState takes any
// function byte and the channel total is asked anew on each build.
HRESULT CC4MidiMapper::BuildLayout(int view, int side, int function, int page) {
  if (!m_owner) return E_ACCESSDENIED;
  if (view < 0 || view > 1 || side < 0 || side > 1) return E_KV_INVALID;
  m_view = view;
  m_side = side;
  m_functionCount = side == 0 ? kAdFunctions : kDaFunctions;
  const std::size_t s = static_cast<std::size_t>(side);
  m_function[s] = function >= 0 && function < m_functionCount ? function : 0;
  m_total = m_owner->ChannelTotal(side);
  m_page[s] = page >= 0 && page < m_total ? page : 0;
  for (auto& line : m_lines) line.fill(' ');
  const int f = m_function[s], p = m_page[s];
  for (int c = 0; c < kCells; ++c) {
    if (view == 1) {
      AssignCell(c, side, f, m_total <= kCells ? c : p + c);
    } else {
      const int r = c / 8;
      // With more than four functions the rows start at the selected one and wrap: function 4 of 6
      // gives 4, 5, 0, 1. Otherwise row r shows function r, and a row past the table stays empty.
      const int fn = m_functionCount <= 4 ? r : (f + r) % m_functionCount;
      AssignCell(c, side, fn, p + c % 8);
    }
  }
  SendShort(0x90, 0x07, view == 0 ? 0x7F : 0x00);
  for (int row = 0; row < kRows; ++row) {
    WriteLcd(row, true);
    WriteLcd(row, false);
  }
  return S_OK;
}

// Binds one cell to a function and to channel g, counted from 0 across the units of a side. A cell
// without unit or function still gets a configuration, an invalid one, so that its former binding
// ends and its ring goes dark.
HRESULT CC4MidiMapper::AssignCell(int cell, int side, int function, int g) {
  if (cell < 0 || cell >= kCells) return E_KV_INVALID;
  CC4KnobCell* target =
      cell < static_cast<int>(m_cells.size()) ? m_cells[static_cast<std::size_t>(cell)].get() : nullptr;
  SC4CellConfig config;
  config.cell = cell;  // an empty cell writes its own part of the display
  auto empty = [&](HRESULT hr) {
    if (target) target->SetConfig(&config);
    return hr;
  };
  if (!m_owner) return empty(E_ACCESSDENIED);
  const int count = side == 0 ? kAdFunctions : kDaFunctions;
  CMidiUnit* unit = m_owner->FindUnit(side, g);
  if (!unit || function < 0 || function >= count) return empty(S_OK);
  IKvParams* params = unit->params;
  if (!params) return empty(E_ACCESSDENIED);

  const unsigned noRow = params->GetParamCount();
  config.params = params;
  config.main.row = config.hold.row = config.indicator.row = noRow;
  // Turns g into a place within this unit: with an offset of 8, g = 10 is position 2. FindUnit
  // must return a unit whose list reaches that position.
  const int position = g - (side == 0 ? unit->adOffset : unit->daOffset);
  const u32 ch = (side == 0 ? unit->adList : unit->daList)[static_cast<std::size_t>(position)];
  const SFunction& fn = side == 0 ? kAd[function] : kDa[function];

  u32 key = ch;
  bool bind = true;
  if (side == 0 && function == 0) {
    const int keying = Keying(params, fn.param);
    // Two channels share a row, so channels 4 and 5 both map to key 2, and only the cell with even
    // g is bound.
    if (keying == kPerPair) key = ch / 2;
    bind = g % 2 == 0 || keying == kPerChannel;
  } else if (side == 0 && function == 5) {
    const int keying = Keying(params, fn.param);
    if (keying == kPerUnit) key = 0;
    bind = g == 0 || keying == kPerChannel;
  } else if (side == 1 && function == 2) {
    key = 0;
    bind = position == 0;
  }
  if (bind) {
    u32 row = 0;
    if (params->FindParam(fn.param, key, &row) == KV_OK) config.main.row = row;
    config.main.enabled = true;
    config.main.style = fn.style;
    config.valid = true;
    if (side == 0 && function == 1) {
      config.hold.enabled = true;
      config.hold.text = L"Mute";
      config.hold.style = 2;
      if (params->FindParam(kHoldParam, ch, &row) == KV_OK) config.hold.row = row;
      // Unlike the hold, the indicator is enabled only when its row is found.
      if (params->FindParam(kIndicatorParam, ch, &row) == KV_OK) {
        config.indicator.enabled = true;
        config.indicator.row = row;
      }
    }
  }
  config.main.text.clear();
  if (target) target->SetConfig(&config);

  // The upper line: the channel number, and on even channels the label between this cell's
  // number and the next one's. Nothing goes beyond the line's last column.
  const int row = cell / 8, base = 7 * (cell % 8);
  auto& line = LineOf(row, true);
  auto put = [&line](int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (column + static_cast<int>(i) < kLineLength) line[static_cast<std::size_t>(column) + i] = text[i];
  };
  const std::string number = std::to_string(g + 1);
  if (g % 2 != 0) {
    put(base + 4, number);
  } else {
    if (bind) {
      const std::string label = fn.label;
      // Centres the label around column 6 of the cell: "Gain" starts at base + 4 and runs into the
      // next cell, whose number starts at its own column 4.
      put(base + 6 - static_cast<int>(label.size() / 2), label);
    }
    put(number.size() == 1 ? base + 1 : base, number);
  }
  return S_OK;
}

// Reports success while offline although nothing is sent; GoOnline brings the controller up to
// date later.
HRESULT CC4MidiMapper::SendShort(u8 status, u8 data1, u8 data2) {
  if (!m_online || !m_owner) return S_OK;
  const u8 bytes[3] = {status, data1, data2};
  return m_owner->SendMidi(3, bytes);
}

// Row r has its upper line at 2r and its lower at 2r + 1. The row is not checked here, so callers
// must pass 0..kRows - 1.
std::array<char, CC4MidiMapper::kLineLength>& CC4MidiMapper::LineOf(int row, bool upper) {
  return m_lines[static_cast<std::size_t>(2 * row + (upper ? 0 : 1))];
}

std::string CC4MidiMapper::Line(int row, bool upper) const {
  if (row < 0 || row >= kRows) return {};
  const auto& line = m_lines[static_cast<std::size_t>(2 * row + (upper ? 0 : 1))];
  return std::string(line.begin(), line.end());
}

CC4KnobCell* CC4MidiMapper::Cell(int cell) const {
  if (cell < 0 || cell >= static_cast<int>(m_cells.size())) return nullptr;
  return m_cells[static_cast<std::size_t>(cell)].get();
}

HRESULT CC4MidiMapper::WriteCellText(int cell, bool send) {
  if (cell < 0 || cell >= kCells) return E_KV_INVALID;
  const std::wstring text = cell < static_cast<int>(m_cells.size())
                                ? m_cells[static_cast<std::size_t>(cell)]->Config().valueText
                                : std::wstring();
  const int length = static_cast<int>(text.size());
  const int row = cell / 8, base = 7 * (cell % 8);
  // Centres the text in seven columns: five characters start at column 1, two at column 2. Longer
  // text starts at 0 and loses its tail, and spaces overwrite what the cell showed before.
  int e = (7 - length) / 2;
  if (e < 0) e = 0;
  auto& line = LineOf(row, false);
  for (int i = 0; i < 7 && base + i < kLineLength; ++i)
    line[static_cast<std::size_t>(base + i)] =
        i >= e && i < e + length ? static_cast<char>(text[static_cast<std::size_t>(i - e)] & 0xFF) : ' ';
  if (send) WriteLcd(row, false);
  return S_OK;
}

// Sends the whole line as one system exclusive message: header, row byte, 0x00 for the upper or
// 0x38 for the lower line, the characters, 0xF7.
HRESULT CC4MidiMapper::WriteLcd(int row, bool upper) {
  if (row < 0 || row >= kRows) return E_KV_INVALID;
  if (!m_online || !m_owner) return S_OK;
  const auto& line = LineOf(row, upper);
  std::vector<u8> message;
  message.reserve(std::size(kHeader) + 3 + line.size());
  message.insert(message.end(), std::begin(kHeader), std::end(kHeader));
  message.push_back(static_cast<u8>(0x30 + row));
  message.push_back(upper ? 0x00 : 0x38);
  message.insert(message.end(), line.begin(), line.end());
  message.push_back(0xF7);
  return m_owner->SendMidi(static_cast<unsigned>(message.size()), message.data());
}

// Uses the report only to find the affected cells; Refresh reads the values again. A row number
// means something only within its parameter set, so the set must match too.
tKvResult CC4MidiMapper::OnParamChanged(CMidiUnit* unit, int, unsigned row, float, const std::wstring*) {
  if (!unit) return KV_BAD_ARG;
  for (auto& cell : m_cells) {
    const SC4CellConfig& c = cell->Config();
    if (!c.valid || c.params != unit->params) continue;
    if ((c.main.enabled && c.main.row == row) || (c.hold.enabled && c.hold.row == row) ||
        (c.indicator.enabled && c.indicator.row == row))
      cell->Refresh(false, true);
  }
  return KV_OK;
}

// After Deactivate there are no cells, so ticks do nothing.
HRESULT CC4MidiMapper::OnTimer() {
  for (auto& cell : m_cells) cell->OnTick();
  return S_OK;
}

// The bytes are view, side and one function per side; pages are not included. The array belongs to
// the mapper and is overwritten by the next call that asks for data.
HRESULT CC4MidiMapper::GetState(unsigned* length, const u8** data) {
  if (!length) return E_POINTER;
  *length = 4;
  if (!data) return S_OK;
  if (!m_stateBytes) m_stateBytes = std::make_unique<u8[]>(4);
  m_stateBytes[0] = static_cast<u8>(m_view);
  m_stateBytes[1] = static_cast<u8>(m_side);
  m_stateBytes[2] = static_cast<u8>(m_function[0]);
  m_stateBytes[3] = static_cast<u8>(m_function[1]);
  *data = m_stateBytes.get();
  return S_OK;
}

// Only stores; the display follows at the next layout build. A view or side above 1 is ignored,
// while function bytes are stored as they come and checked in BuildLayout.
HRESULT CC4MidiMapper::SetState(unsigned length, const u8* data) {
  if (!data) return E_POINTER;
  if (length != 4) return E_KV_INVALID;
  if (data[0] < 2) m_view = data[0];
  if (data[1] < 2) m_side = data[1];
  m_function[0] = data[2];
  m_function[1] = data[3];
  return S_OK;
}
