// The row and column headers of the matrix overview.

#include "gui/matrix/MatHeads.h"

#include <cmath>

#include "gui/matrix/MatGen.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/SkinColours.h"
#include "shared/Conversions.h"

// Draws the row and column headers of the matrix overview and keeps the texts and status codes
// they show. Texts are read from the unit's parameters when they are set, while status codes and
// channel lists are handed in from outside. The setters store state and mark the view dirty; the
// row header's draw then works out which channels are in use, picks the mark and rebuilds the
// tooltip. Left clicks go to the owner, a plain pointer that Detach must clear before the owner is
// destroyed.
const char* MatStatusWord(unsigned code) {
  switch (code) {
    case 0:
      return "Input locked";
    case 1:
      return "Input loss";
    case 2:
      return "Sync loss";
    case 3:
      return "Signal error";
    default:
      return "";
  }
}

namespace {

// The value text number `block` of a block list row; false when the row or the text does not read.
bool ListText(IKvParams* params, unsigned listRow, unsigned block, bool* inRange, std::string* out) {
  SParamDesc desc;
  if (!params || params->GetParamDesc(listRow, &desc) != 0) return false;
  *inRange = double(block) < std::trunc(double(desc.max)) + 1 && desc.optionTexts;
  // desc.max is taken as the highest index, so with max 3 blocks 0 to 3 pass and block 4 leaves
  // out untouched.
  if (*inRange) *out = CConversions::WideToUtf8Lenient(desc.optionTexts[block]);
  // A block out of range still returns true, so the caller must look at inRange before it uses
  // out.
  return true;
}

// The text of a row, when the row is not 0 and reads.
std::string RowText(IKvParams* params, unsigned row) {
  float value = 0;
  std::wstring text;
  // A failed read gives the same empty text as row 0, and the draw methods take an empty second
  // text as a one-line header.
  if (row == 0 || params->GetValue(row, &value, &text) != 0) return {};
  return CutLabel(CConversions::WideToUtf8Lenient(text));
}

// The header's text area (the panel inset by 3), with the name's font and colour set.
CRect BeginTexts(CDrawContext* context, CView* header, CKvBitmaps* skin) {
  CRect inner = header->getViewSize();
  inner.inset(3, 3);
  context->setFont(kNormalFontSmall);
  context->setFontColor(skin ? skin->ColText : kBlackCColor);
  return inner;
}

void SetUpHeader(CKvBack* header, IMatHost* host) {
  // Without a host or skin the panel keeps the colour it was built with; the highlight colour is
  // set either way.
  if (CKvBitmaps* skin = host ? host->GetSkin() : nullptr) header->SetColour(skin->ColMid);
  header->SetHighlightColour(ColSelect);
}

}  // namespace

// --- CMatHorText ---------------------------------------------------------------------------------

CMatHorText::CMatHorText(const CRect& origin, CFrame*, IMatHost* host, CMatGen* owner)
    : CKvBack(CRect(origin.getTopLeft(), CPoint(kWidth, kHeight)), 2, false), m_host(host), m_owner(owner) {
  setMouseableArea(getViewSize());
  SetUpHeader(this, host);
}

CMatHorText::~CMatHorText() = default;

bool CMatHorText::Initialize(CUnitMan* unit, unsigned listRow, unsigned block, unsigned channelCount,
                             const unsigned* codes, unsigned statusCount) {
  if (!unit || !m_host) return false;
  m_unit = unit;
  m_block = block;
  // The list is kept by pointer, so it must stay valid until SetChannels or the next Initialize
  // replaces it. A null list counts as no channels, which keeps Recount from reading through it.
  m_channelCount = codes ? channelCount : 0;
  m_channelCodes = codes;
  // m_codes and m_used must keep the same length, since draw and Recount use the size of one to
  // index the other.
  m_codes.assign(statusCount, 0);
  m_used.assign(statusCount, false);
  // Only the name is read here; the three zero rows leave the second text, connected name and port
  // empty. An unreadable list row does not make Initialize fail.
  SetTexts(listRow, block, 0, 0, 0);
  m_recount = true;
  setDirty(true);
  return true;
}

bool CMatHorText::SetTexts(unsigned listRow, unsigned block, unsigned secondRow, unsigned connectedRow,
                           unsigned portRow) {
  // The parameter set is asked for at each call and not stored, because the host returns null once
  // the unit is gone.
  IKvParams* params = m_host ? m_host->FindUnitParams(m_unit) : nullptr;
  bool inRange = false;
  std::string name;
  if (!ListText(params, listRow, block, &inRange, &name)) return false;
  // A block beyond the list keeps the old texts and counts as success; only an unreadable row is a
  // failure.
  if (!inRange) return true;
  m_name = CutLabel(name);
  m_secondText = RowText(params, secondRow);
  m_connected = RowText(params, connectedRow);
  m_port = RowText(params, portRow);
  setDirty(true);
  return true;
}

void CMatHorText::SetStatus(unsigned channel, unsigned code, bool hasSecond, unsigned secondCode) {
  // The second status belongs to the whole header and not to one channel, so it is stored before
  // the channel is checked.
  m_hasSecond = hasSecond;
  m_second = secondCode;
  if (channel >= m_codes.size()) return;
  m_codes[channel] = code;
  setDirty(true);
}

void CMatHorText::SetChannels(unsigned channelCount, const unsigned* codes) {
  m_channelCount = codes ? channelCount : 0;
  m_channelCodes = codes;
  InvalidateUse();
}

void CMatHorText::InvalidateUse() {
  // The count is put off until the next draw, so several changes in a row cost one walk over the
  // outputs.
  m_recount = true;
  setDirty(true);
}

void CMatHorText::SetBitmapFlags(int flags) {
  m_bitmapFlags = flags;
  setDirty(true);
}

// Marks each current source in a bit table indexed by source code, then looks up this block's
// channel codes in that table. The cost is one pass over the outputs plus one over the channels.
void CMatHorText::Recount() {
  m_recount = false;
  // After Detach there are no lists to read, so the last result in m_used stays.
  if (!m_owner) return;
  const unsigned blocks = m_owner->GetOutputBlockCount();
  // The current sources of every output of the unit, gathered once.
  std::vector<bool> routed;
  for (unsigned j = 0; j < blocks; ++j) {
    unsigned n = 0, *cur = nullptr;
    m_owner->GetBlockLists(j, ~0u, &n, nullptr, nullptr, nullptr, &cur);
    for (unsigned o = 0; cur && o < n; ++o) {
      // Source 0 marks nothing and inUse refuses code 0, so a 0 on both sides is not a match.
      if (cur[o] == 0) continue;
      // The table grows to the highest code met: source 70 makes it 71 entries long. inUse
      // therefore checks the size first, as a larger code was not met in any list.
      if (cur[o] >= routed.size()) routed.resize(size_t(cur[o]) + 1, false);
      routed[cur[o]] = true;
    }
  }
  auto inUse = [&](unsigned k) {
    const unsigned code = m_channelCodes[k];
    return code != 0 && code < routed.size() && routed[code];
  };
  // One status stands for the whole block, so a single routed channel is enough to set it in use.
  if (m_codes.size() == 1) {
    bool any = false;
    for (unsigned k = 0; k < m_channelCount && !any; ++k) any = inUse(k);
    m_used[0] = any;
    return;
  }
  // Statuses beyond the end of the channel list count as not in use.
  for (unsigned k = 0; k < m_used.size(); ++k) m_used[k] = k < m_channelCount && inUse(k);
}

// Returns null without a skin or for an unknown code, so callers must test the result. Codes 2 and
// 3 share a bitmap and differ only in the tooltip's words.
CBitmap* CMatHorText::StatusBitmap(unsigned code) const {
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  if (!skin) return nullptr;
  switch (code) {
    case 0:
      return skin->BmpSqGreen;
    case 1:
      return skin->BmpTriRed;
    case 2:
    case 3:
      return skin->BmpTriYellow;
    default:
      return nullptr;
  }
}

void CMatHorText::draw(CDrawContext* context) {
  CKvBack::draw(context);
  if (!context) return;
  // Must run before m_used is read below.
  if (m_recount) Recount();
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  const CRect inner = BeginTexts(context, this, skin);
  if (m_secondText.empty()) {
    context->drawString(m_name.c_str(), inner, kLeftText, true);
  } else {
    // In a header 28 high with its top at 0, inner runs from 3 to 25 and middle is 14: the name
    // gets 2 to 14 and the second text 14 to 27.
    const CCoord middle = inner.top + inner.getHeight() / 2;
    context->drawString(m_name.c_str(), CRect(inner.left, inner.top - 1, inner.right, middle), kLeftText,
                        true);
    context->setFontColor(skin ? skin->ColAccent : kBlackCColor);
    context->drawString(m_secondText.c_str(), CRect(inner.left, middle, inner.right, inner.bottom + 2),
                        kLeftText, true);
  }
  // Cleared first, so that GetShownBitmap returns null on the paths that draw no mark.
  m_shownBitmap = nullptr;
  if (m_codes.empty()) {
    setDirty(false);
    return;
  }
  // The status of the block: with one status that one; otherwise the lowest non-zero code of the
  // channels in use, or of all channels while none is in use.
  unsigned o = 0;
  bool notUsed = true;
  if (m_codes.size() == 1) {
    o = m_codes[0];
    notUsed = !m_used[0];
  } else {
    unsigned a = 0;
    for (unsigned k = 0; k < m_codes.size(); ++k) {
      const unsigned c = m_codes[k];
      if (m_used[k] && c != 0 && (c < o || o == 0)) o = c;
      if (c != 0 && (c < a || a == 0)) a = c;
      if (m_used[k]) notUsed = false;
      if (notUsed) o = a;
    }
  }
  m_shownCode = o;
  m_notUsed = notUsed;
  // A second status, when there is one, chooses the tooltip's word, while m_shownCode and the
  // first mark still follow o.
  const unsigned t = m_hasSecond ? m_second : o;
  std::string text = std::string(MatStatusWord(t)) + (notUsed ? " - Not used" : " - In use");
  if (t != 1 && (!m_connected.empty() || !m_port.empty()))
    text += "\nConnected to: " + m_connected + " (" + m_port + ")";
  std::string title = m_name;
  if (!m_secondText.empty()) title += " (" + m_secondText + ")";
  setTooltipTitle(title.empty() ? nullptr : title.c_str());
  setTooltipText(text.c_str());
  // A block that is not in use gets no mark whatever its code; its state is then told by the
  // tooltip alone.
  if (!notUsed) {
    if (CBitmap* bitmap = StatusBitmap(o)) {
      m_shownBitmap = bitmap;
      const CCoord w = bitmap->getWidth(), h = bitmap->getHeight();
      const CCoord x = inner.right - w;
      if (!m_hasSecond) {
        const CCoord y = inner.top + (inner.getHeight() - h) / 2;
        bitmap->draw(context, CRect(x, y, x + w, y + h));
      } else {
        const CCoord y = inner.top - 2;
        // Bit 0 of the flags draws the first mark at full strength and bit 1 the second; a clear
        // bit fades its mark to 0.3. The initial flags of 1 thus show the first full and the
        // second faded.
        bitmap->draw(context, CRect(x, y, x + w, y + h), CPoint(0, 0), (m_bitmapFlags & 1) ? 1.f : 0.3f);
        if (CBitmap* second = StatusBitmap(m_second)) {
          // With inner.top 3 and an inner height of 22, y is 1 and y2 is 1 + 11 + 3 = 15.
          const CCoord y2 = y + inner.getHeight() / 2 + 3;
          const CCoord w2 = second->getWidth(), h2 = second->getHeight();
          second->draw(context, CRect(x, y2, x + w2, y2 + h2), CPoint(0, 0),
                       (m_bitmapFlags & 2) ? 1.f : 0.3f);
        }
      }
    }
  }
  setDirty(false);
}

CMouseEventResult CMatHorText::onMouseDown(CPoint&, const CButtonState& buttons) {
  // The row index goes first: a row header sends (m_block, 0), a column header (0, m_block). After
  // Detach a click does nothing.
  if (buttons.isLeftButton() && m_owner) m_owner->OnElementClicked(m_block, 0, CMatGen::kRowHeader);
  return kMouseEventHandled;
}

// --- CMatVertText --------------------------------------------------------------------------------

CMatVertText::CMatVertText(const CRect& origin, CFrame*, IMatHost* host, CMatGen* owner)
    : CKvBack(CRect(origin.getTopLeft(), CPoint(kWidth, kHeight)), 2, false), m_host(host), m_owner(owner) {
  setMouseableArea(getViewSize());
  SetUpHeader(this, host);
}

CMatVertText::~CMatVertText() = default;

bool CMatVertText::Initialize(CUnitMan* unit, unsigned listRow, unsigned block) {
  if (!unit || !m_host) return false;
  m_unit = unit;
  m_block = block;
  if (!m_host->FindUnitParams(unit)) return false;
  // Unlike the row header, a column header fails to initialize when its list row does not read.
  return SetTexts(listRow, block, 0);
}

bool CMatVertText::SetTexts(unsigned listRow, unsigned block, unsigned secondRow) {
  IKvParams* params = m_host ? m_host->FindUnitParams(m_unit) : nullptr;
  bool inRange = false;
  std::string name;
  if (!ListText(params, listRow, block, &inRange, &name)) return false;
  if (inRange) {
    m_name = CutLabel(name);
    m_secondText = RowText(params, secondRow);
    setDirty(true);
  }
  // The tooltip is built here and not in draw, since it depends on the two texts alone. For a
  // block out of range it is built again from the texts kept.
  std::string title = m_name;
  if (!m_secondText.empty()) title += " (" + m_secondText + ")";
  setTooltipTitle(title.empty() ? nullptr : title.c_str());
  setTooltipText(nullptr);
  return true;
}

void CMatVertText::draw(CDrawContext* context) {
  CKvBack::draw(context);
  if (!context) return;
  CKvBitmaps* skin = m_host ? m_host->GetSkin() : nullptr;
  const CRect inner = BeginTexts(context, this, skin);
  if (m_secondText.empty()) {
    DrawTextRotated(context, m_name.c_str(), inner, kLeftText, true, 90);
  } else {
    // The two texts share the width: with inner from 3 to 25 the name gets 14 to 24 and the second
    // text 1 to 14.
    const CCoord middle = inner.left + inner.getWidth() / 2;
    DrawTextRotated(context, m_name.c_str(), CRect(middle, inner.top, inner.right - 1, inner.bottom),
                    kLeftText, true, 90);
    context->setFontColor(skin ? skin->ColAccent : kBlackCColor);
    DrawTextRotated(context, m_secondText.c_str(), CRect(inner.left - 2, inner.top, middle, inner.bottom),
                    kLeftText, true, 90);
  }
  setDirty(false);
}

CMouseEventResult CMatVertText::onMouseDown(CPoint&, const CButtonState& buttons) {
  if (buttons.isLeftButton() && m_owner) m_owner->OnElementClicked(0, m_block, CMatGen::kColumnHeader);
  return kMouseEventHandled;
}
