#pragma once

// The headers of the matrix overview: a row header per input block (120 x 28, the block's name,
// the live state of its inputs as a status mark and a tooltip, and which of its inputs feed any
// output) and a column header per output block (28 x 120, the name written upwards). A left click
// selects the header's row or column in the overview.

#include <string>
#include <vector>

#include "gui/matrix/MatHost.h"
#include "gui/toolkit/KvBack.h"

class CMatGen;

// The words of the input status codes; empty for other codes.
const char* MatStatusWord(unsigned code);

class CMatHorText : public CKvBack {
 public:
  static constexpr CCoord kWidth = 120;
  static constexpr CCoord kHeight = 28;

  CMatHorText(const CRect& origin, CFrame* frame, IMatHost* host, CMatGen* owner);
  ~CMatHorText() override;

  // Binds the header to block `block` of the unit's input-block list row; statusCount statuses
  // (1 for the block, or one per channel). False without unit or host.
  bool Initialize(CUnitMan* unit, unsigned listRow, unsigned block, unsigned channelCount,
                  const unsigned* codes, unsigned statusCount);
  // Reads the name from the list row and the second text, connected name and port from their
  // rows (0: none). False when the list row cannot be read.
  bool SetTexts(unsigned listRow, unsigned block, unsigned secondRow, unsigned connectedRow,
                unsigned portRow);
  void SetStatus(unsigned channel, unsigned code, bool hasSecond, unsigned secondCode);
  // The block's channel list as collected anew (its length and place may have changed).
  void SetChannels(unsigned channelCount, const unsigned* codes);
  void InvalidateUse();
  void SetBitmapFlags(int flags);
  // Drops the owner (the overview goes).
  void Detach() { m_owner = nullptr; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

  unsigned GetBlock() const { return m_block; }
  unsigned GetStatusCount() const { return unsigned(m_codes.size()); }
  unsigned GetStatus(unsigned channel) const { return channel < m_codes.size() ? m_codes[channel] : 0; }
  bool HasSecond() const { return m_hasSecond; }
  unsigned GetSecond() const { return m_second; }
  int GetBitmapFlags() const { return m_bitmapFlags; }
  bool InUse(unsigned channel) const { return channel < m_used.size() && m_used[channel]; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetSecondText() const { return m_secondText; }
  // The aggregated status code and whether no channel is in use (after a drawing).
  unsigned GetShownCode() const { return m_shownCode; }
  bool IsNotUsed() const { return m_notUsed; }
  // The status bitmap drawn first, or null (after a drawing).
  CBitmap* GetShownBitmap() const { return m_shownBitmap; }

 private:
  void Recount();
  CBitmap* StatusBitmap(unsigned code) const;

  IMatHost* m_host;
  CMatGen* m_owner;
  CUnitMan* m_unit = nullptr;
  unsigned m_block = 0;
  unsigned m_channelCount = 0;
  const unsigned* m_channelCodes = nullptr;
  std::vector<unsigned> m_codes;
  std::vector<bool> m_used;
  bool m_hasSecond = false;
  unsigned m_second = 0;
  int m_bitmapFlags = 1;
  std::string m_name, m_secondText, m_connected, m_port;
  bool m_recount = false;
  unsigned m_shownCode = 0;
  bool m_notUsed = true;
  CBitmap* m_shownBitmap = nullptr;
};

class CMatVertText : public CKvBack {
 public:
  static constexpr CCoord kWidth = 28;
  static constexpr CCoord kHeight = 120;

  CMatVertText(const CRect& origin, CFrame* frame, IMatHost* host, CMatGen* owner);
  ~CMatVertText() override;

  bool Initialize(CUnitMan* unit, unsigned listRow, unsigned block);
  bool SetTexts(unsigned listRow, unsigned block, unsigned secondRow);
  void Detach() { m_owner = nullptr; }

  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

  unsigned GetBlock() const { return m_block; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetSecondText() const { return m_secondText; }

 private:
  IMatHost* m_host;
  CMatGen* m_owner;
  CUnitMan* m_unit = nullptr;
  unsigned m_block = 0;
  std::string m_name, m_secondText;
};
