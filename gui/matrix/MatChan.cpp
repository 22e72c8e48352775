// The channel strips of the matrix detail pane.

#include "gui/matrix/MatChan.h"

#include <algorithm>

#include "IPpmCntl.h"
#include "gui/editor/UnitMan.h"
#include "gui/matrix/MatDet.h"
#include "gui/matrix/MatGrid.h"
#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/KvBitmaps.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/SkinColours.h"
#include "shared/Conversions.h"

namespace {

// The pitch of the strips: the step from one strip to the next (across for outputs, down for
// inputs) and the divisor that turns a scroll offset in pixels into a channel position.
constexpr CCoord kCell = CMatChan::kWidth;
// The toolkit's blue and cyan of the usage marks.
constexpr CColor kUsageBlue(0, 0, 255);
constexpr CColor kUsageCyan(0, 255, 255);

// Gives the darker edge colour that draw puts under each mark; alpha is kept, so only the
// brightness changes. Blue (0, 0, 255) becomes (0, 0, 127).
CColor Halved(const CColor& c) {
  return CColor(c.red / 2, c.green / 2, c.blue / 2, c.alpha);
}

// Input loss has no case of its own: it shares the red of the default with every status value not
// named here.
CColor StatusColour(int status) {
  switch (status) {
    case kMatConnected:
      return ScaleColour(ColGreen, 0.8);
    case kMatSyncLoss:
    case kMatSignalError:
      return ScaleColour(ColYellow, 1.2);
    default:
      return ScaleColour(ColRed, 0.9);
  }
}

// An unknown status gives an empty string, which UpdateTooltip turns into no tooltip text at all.
const char* StatusText(int status) {
  switch (status) {
    case kMatConnected:
      return "Connected";
    case kMatInputLoss:
      return "Input loss";
    case kMatSyncLoss:
      return "Sync loss";
    case kMatSignalError:
      return "Signal error";
    default:
      return "";
  }
}

}  // namespace

// --- CMatChanBack --------------------------------------------------------------------------------

CMatChanBack::CMatChanBack(const CRect& rect, CMatChan* owner) : CKvBack(rect, 2, true), m_owner(owner) {
  setMouseEnabled(false);
}

// Returns true only when the text differs, so setting the same number again while scrolling causes
// no repaint.
bool CMatChanBack::SetNumber(const std::string& text) {
  if (text == m_number) return false;
  m_number = text;
  setDirty(true);
  return true;
}

bool CMatChanBack::SetName(const std::string& text) {
  if (text == m_name) return false;
  m_name = text;
  setDirty(true);
  return true;
}

// Paints from back to front: the panel, the number, the usage or status mark, then the meter.
// State is read from the owning strip at this moment, so the strip's setters only have to mark it
// dirty.
void CMatChanBack::draw(CDrawContext* context) {
  if (!context || !m_owner) return;
  CKvBack::draw(context);
  const CRect r = getViewSize();
  const bool outputs = m_owner->IsOutput();
  if (!m_number.empty()) {
    context->setFont(kNormalFontSmall, 0, kBoldFace);
    context->setFontColor(kBlackCColor);
    // Output strips stand upright, so their number is turned by 90 degrees into the lower right
    // corner; input strips lie flat and carry it in the upper right corner.
    if (outputs)
      DrawTextRotated(context, m_number.c_str(), CRect(r.right - 14, r.bottom - 23, r.right, r.bottom - 1),
                      kRightText, true, 90);
    else
      context->drawString(m_number.c_str(), CRect(r.right - 23, r.top, r.right - 1, r.top + 14), kRightText,
                          true);
  }
  if (outputs) {
    // A 10 by 10 mark that starts 77 along the strip, past the name field, which ends at 73
    // (offset 3, length 70). The inset copy leaves half a unit of the halved colour visible as an
    // edge.
    const CRect q(r.right - 12, r.top + 77, r.right - 2, r.top + 87);
    CRect inset = q;
    inset.inset(0.5, 0.5);
    const int usage = m_owner->GetUsage();
    // An output without a source gets no square, just the bare panel.
    if (usage == kMatUsedHere || usage == kMatUsedElsewhere) {
      const CColor colour = usage == kMatUsedHere ? kUsageBlue : kUsageCyan;
      FillGradientRect(context, q, Halved(colour), 0.8, false);
      FillGradientRect(context, inset, colour, 0.8, false);
    }
    // The lock is independent of the usage, so the X can stand below an empty place too. The inset
    // square is 9 high, so the X sits 12 lower.
    if (m_owner->GetLockOwner() != 0) {
      context->setFont(kNormalFontVerySmall, 0, kBoldFace);
      context->setFontColor(kBlackCColor);
      CRect below = inset;
      below.offset(0, inset.getHeight() + 3);
      context->drawString("X", below, kCenterText, true);
    }
  } else {
    const CRect q(r.left + 77, r.top + 2, r.left + 87, r.top + 12);
    CRect inset = q;
    inset.inset(0.5, 0.5);
    const int status = m_owner->GetState();
    const CColor colour = StatusColour(status);
    // Only a connected input gets the full square. The other states differ in shape as well as in
    // colour.
    if (status == kMatConnected) {
      FillGradientRect(context, q, Halved(colour), 0.8, false);
      FillGradientRect(context, inset, colour, 0.8, false);
    } else {
      FillGradientSlantedShape(context, q, 0.5, Halved(colour), 0, 0.8, false);
      FillGradientSlantedShape(context, inset, 0.5, colour, 0, 0.8, false);
    }
  }
  // The panel was just painted over the meter's area, so the bar has to be drawn again on top, as
  // the last step.
  if (CKvPpmBar* meter = m_owner->GetMeter()) meter->DrawLevels(context, true);
  // Refreshing the tooltip here keeps it in step with the state just drawn, without a call from
  // each setter.
  UpdateTooltip();
  setDirty(false);
}

// The title joins number and name, such as "3: Bass", or is the number alone when the name is
// empty. Empty strings are passed on as null.
void CMatChanBack::UpdateTooltip() {
  if (!m_owner) return;
  std::string title = m_number;
  if (!m_name.empty()) title += ": " + m_name;
  std::string text;
  if (m_owner->IsOutput()) {
    if (m_owner->GetUsage() == kMatUsedElsewhere) text = "Used by another input group.";
    if (m_owner->GetUsage() == kMatUsedHere) text = "Used by this input group.";
    // A lock adds a second line below the usage text, or stands alone on an unused output. Any
    // non-zero owner other than kMatPresetOwner is reported as a monitor profile.
    if (const int lock = m_owner->GetLockOwner()) {
      if (!text.empty()) text += "\n";
      text += lock == kMatPresetOwner ? "Blocked by a routing preset" : "Blocked by a monitor profile";
    }
  } else {
    text = StatusText(m_owner->GetState());
  }
  setTooltipTitle(title.empty() ? nullptr : title.c_str());
  setTooltipText(text.empty() ? nullptr : text.c_str());
}

// --- CMatChan ------------------------------------------------------------------------------------

CMatChan::CMatChan(CFrame* frame, IMatHost* host) : CViewGroup(frame), m_host(host) {}

CMatChan::~CMatChan() {
  ClearMembers();
  // The panel has a plain pointer back to this strip and is reference counted, so it could outlive
  // the strip. draw and UpdateTooltip do nothing when that pointer is null.
  if (m_panel) m_panel->Detach();
}

// Can be called again for a strip already in use: the panel is moved, while meter and name field
// are created once and kept. Those two take their orientation and bitmaps from the call that
// created them, so a strip has to stay on the side, input or output, it started with.
bool CMatChan::Initialize(const CRect& rect, CMatChanBlck* strip, bool outputs) {
  if (!strip || !m_host) return false;
  m_state = 0;
  m_outputs = outputs;
  // The views are added again below, so the old member entries must go first or each view would be
  // listed twice.
  ClearMembers();
  if (m_panel)
    m_panel->setViewSize(rect, true);
  else
    m_panel = owned(new CMatChanBack(rect, this));
  CKvBitmaps* skin = m_host->GetSkin();
  // The meter is optional. Without a skin or one of its two bitmaps the strip works without it,
  // and a later Initialize tries again.
  if (!m_meter && skin) {
    CBitmap* lit = outputs ? skin->BmpMeterSLit : skin->BmpMeterHLit;
    CBitmap* dim = outputs ? skin->BmpMeterSDim : skin->BmpMeterHDim;
    if (lit && dim)
      m_meter = owned(new CKvPpmBar(CRect(0, 0, dim->getWidth(), dim->getHeight()), lit, dim, !outputs));
  }
  if (!m_name) {
    const CRect field = outputs ? CRect(0, 0, 14, 70) : CRect(0, 0, 70, 14);
    // The strip block is the field's listener, so a finished edit arrives in
    // CMatChanBlck::valueChanged. Tag 0 is replaced when SetName assigns the tag of a channel
    // position.
    m_name = owned(new CKvTextEdit(field, strip, 0, nullptr, nullptr, kNoFrame | kVertical, outputs));
    m_name->setFont(kNormalFontSmaller);
    m_name->setFontColor(kBlackCColor);
  }
  m_origin = rect.getTopLeft();
  m_right = rect.right;
  m_bottom = rect.bottom;
  // The panel is added first so that it lies beneath the name field and the meter.
  AddView(m_panel, CPoint(0, 0), false);
  AddView(m_name, CPoint(3, 3), true);
  if (m_meter) {
    const CCoord meterWidth = m_meter->getWidth();
    AddView(m_meter, outputs ? CPoint(kWidth - 13 - meterWidth, 77) : CPoint(77, 13), false);
  }
  SetVisible(m_visible);
  return true;
}

// The tag tells valueChanged which channel an edit belongs to, so it is set together with the
// text. A negative tag leaves the present one in place. The panel gets the name as well, for its
// tooltip.
void CMatChan::SetName(const std::string& text, int tag) {
  if (m_name) {
    m_name->setText(text.c_str());
    if (tag >= 0) m_name->setTag(tag);
    m_name->setDirty(true);
  }
  if (m_panel) m_panel->SetName(text);
}

void CMatChan::SetNumber(const std::string& text) {
  if (m_panel) m_panel->SetNumber(text);
}

// Draws every second reading and keeps the peak of those between. With the countdown at 1, a
// reading of -10 is only held; if -30 follows, the bar is drawn at -10 and the hold falls back to
// -128. A hidden strip drops the reading but still returns true; false means there is no meter.
bool CMatChan::SetMeter(float level) {
  if (!m_meter) return false;
  if (!IsVisible()) return true;
  m_hold = std::max(m_hold, level);
  if (m_countdown > 0) {
    --m_countdown;
    return true;
  }
  m_countdown = 1;
  m_meter->SetLevel(m_hold, -128.0f);
  m_hold = -128.0f;
  CDrawContext* context = m_frame ? m_frame->getBackBuffer() : nullptr;
  // Draws straight into the back buffer, so a meter tick does not repaint the whole strip. While
  // the frame itself is drawing this is skipped; the level is already set, and the panel's draw
  // paints the bar.
  if (context && m_meter->isAttached() && !m_frame->isDrawing()) {
    m_meter->DrawLevels(context, false);
    m_frame->flushBackBuffer();
  }
  return true;
}

void CMatChan::SetState(int status) {
  if (status == m_state) return;
  m_state = status;
  SetDirtyAll(true);
}

void CMatChan::SetConnection(int usage, int lockOwner) {
  // Usage and lock are compared together, so a change of either one repaints the strip once.
  if (usage == m_usage && lockOwner == m_lock) return;
  m_usage = usage;
  m_lock = lockOwner;
  SetDirtyAll(true);
}

void CMatChan::SetColours(const CColor& panel, const CColor& face, const CColor& text,
                          const CColor& highlight) {
  if (m_panel) m_panel->SetColour(panel, 0.3);
  if (m_name) {
    m_name->SetColours(face);
    m_name->setFontColor(text);
    m_name->setBackColor(highlight);
  }
}

bool CMatChan::GetSize(CRect& rect) {
  if (!m_panel) return false;
  rect = m_panel->getViewSize();
  return true;
}

unsigned CMatChan::SetTabPos(int group, unsigned index) {
  return m_name ? m_name->SetTabPos(group, index) : index;
}

// The strip has no tab position of its own; the name field carries it. OnTab activates only a
// target that reports a position.
bool CMatChan::GetTabPos(int*, unsigned*) {
  return false;
}

void CMatChan::SetTabCallback(IKvTabCallback* callback) {
  if (m_name) m_name->SetTabCallback(callback);
}

void CMatChan::Activate(int group, unsigned index, bool) {
  if (m_name) m_name->Activate(group, index, true);
}

// --- CMatChanBlck --------------------------------------------------------------------------------

CMatChanBlck::CMatChanBlck(const CRect& rect, CFrame* frame, IMatHost* host)
    : CViewGroup(frame), m_host(host) {
  m_origin = rect.getTopLeft();
  m_right = rect.right;
  m_bottom = rect.bottom;
}

CMatChanBlck::~CMatChanBlck() {
  Clear();
}

IKvParams* CMatChanBlck::Params() const {
  return m_host && m_unit ? m_host->FindUnitParams(m_unit) : nullptr;
}

// Binds the block to one unit and one side and fills the visible window from position 0. outRows
// and inCodes are kept as pointers, not copied, so the caller must keep both arrays alive until
// the next Initialize or Clear. Input codes count from 1, with 0 for no input. S is the number of
// status values: 1 when the whole group shares one, otherwise one per channel.
bool CMatChanBlck::Initialize(CUnitMan* unit, unsigned nOut, const unsigned* outRows, unsigned nIn,
                              const unsigned* inCodes, unsigned S, bool outputs) {
  if (!unit || !inCodes || !m_frame || !m_host) return false;
  m_unit = unit;
  m_nOut = nOut;
  m_outRows = outRows;
  m_nIn = nIn;
  m_inCodes = inCodes;
  m_outputs = outputs;
  m_channelCount = 0;
  const unsigned W = MatrixWindowSize(m_host->GetMatrixSetting());
  const unsigned shown = std::min(outputs ? nOut : nIn, W);
  // Strips are pooled and not destroyed when the window shrinks. Going from 16 to 8 shown, strips
  // 8 to 15 are hidden here because they no longer become members below.
  for (unsigned j = shown; j < m_shown && j < m_entries.size(); ++j) m_entries[j]->SetVisible(false);
  m_shown = shown;
  ClearMembers();
  m_members.reserve(m_shown);
  while (m_entries.size() < m_shown) m_entries.push_back(new CMatChan(m_frame, m_host));
  CKvBitmaps* skin = m_host->GetSkin();
  for (unsigned j = 0; j < m_entries.size(); ++j) {
    CMatChan* entry = m_entries[j];
    const CCoord at = kCell * CCoord(j);
    const CRect rect =
        outputs ? CRect(at, 0, at + kCell, CMatChan::kLength) : CRect(0, at, CMatChan::kLength, at + kCell);
    CRect placed = rect;
    placed.offset(m_origin.x, m_origin.y);
    entry->Initialize(placed, this, outputs);
    if (skin) entry->SetColours(skin->ColBase, skin->ColMid, skin->ColText, ColBlue);
    // Tab order follows the place in the window, not the channel, so it stays valid while
    // scrolling.
    entry->SetTabPos(kTabGroup, j);
    entry->SetTabCallback(this);
    if (j < m_shown) {
      SGroupMember member;
      member.group = entry;
      member.offsetX = rect.left;
      member.offsetY = rect.top;
      Append(member);
    }
  }
  if (!m_entries.empty()) {
    const CCoord n = kCell * CCoord(m_entries.size());
    m_right = m_origin.x + (outputs ? n : CMatChan::kLength);
    m_bottom = m_origin.y + (outputs ? CMatChan::kLength : n);
  } else {
    m_right = m_origin.x;
    m_bottom = m_origin.y;
  }
  for (unsigned i = 0; i < m_memberCount; ++i) Reposition(i);
  // Must come before SetScroll, which reads these values. Outputs have no status, so their list
  // stays empty.
  m_status.assign(outputs ? 0 : S, 0);
  // Forced because the first position may already be 0, and SetScroll would then leave the strips
  // unfilled.
  SetScroll(0, true);
  SetDirtyAll(true);
  return true;
}

// Leads from a position to its parameter row and on to the row's key. Keys count from 0 and codes
// from 1, hence the key + 1 wherever an output is compared with a code.
bool CMatChanBlck::OutputKey(unsigned p, u32* key) const {
  IKvParams* params = Params();
  SParamDesc desc;
  if (!params || !m_outRows || p >= m_nOut || params->GetParamDesc(m_outRows[p], &desc) != 0) return false;
  *key = desc.key;
  return true;
}

// An output's value is the code of its source, with 0 for none. A value of 3.0 gives source 3: if
// 3 is among this group's input codes the output is used here, otherwise elsewhere. Both results
// are preset, so they are defined even when the position is out of range.
void CMatChanBlck::ComputeUsage(unsigned p, int* usage, int* lock) const {
  IKvParams* params = Params();
  *usage = kMatUnused;
  *lock = 0;
  if (!params || p >= m_nOut) return;
  float v = 0;
  if (params->GetValue(m_outRows[p], &v, nullptr) == 0 && v > 0.5f) {
    const unsigned source = unsigned(v);
    *usage = std::find(m_inCodes, m_inCodes + m_nIn, source) != m_inCodes + m_nIn ? kMatUsedHere
                                                                                  : kMatUsedElsewhere;
  }
  *lock = params->GetLockOwner(int(m_outRows[p]));
}

// A channel count of 2 or more hides the reported status of positions beyond it: with a count of
// 6, position 6 (the seventh channel) shows input loss. With 0 or 1 the status passes unchanged.
int CMatChanBlck::ShownStatus(unsigned p, int s) const {
  return m_channelCount >= 2 && p >= unsigned(m_channelCount) ? kMatInputLoss : s;
}

// Moves the window by whole strips and refills the same strip objects with other channels; no view
// is created or moved. Without force, an offset within the same strip does nothing.
void CMatChanBlck::SetScroll(unsigned pixelOffset, bool force) {
  if (!m_unit || m_entries.empty() || !m_inCodes || !m_outRows) return;
  const unsigned first = pixelOffset / unsigned(kCell);
  if (first == m_first && !force) return;
  m_first = first;
  IKvParams* params = Params();
  if (!params) return;
  IPpmCntl* ppm = m_host->GetPpmCntl(m_unit);
  for (unsigned i = 0; i < m_shown; ++i) {
    const unsigned p = m_first + i;
    CMatChan* entry = m_entries[i];
    entry->SetNumber(std::to_string(p + 1));
    // Every shown entry takes the tag of its position, and an empty name where the label does not
    // read, so that an edit never goes to the channel shown there before.
    if (!m_outputs) {
      if (p >= m_nIn) continue;
      // A single status value stands for all channels, so it is read at index 0. With 8 values,
      // position 5 reads index 5; with one value it reads index 0.
      const unsigned k = m_status.size() >= 2 && p < m_status.size() ? p : 0;
      entry->SetState(ShownStatus(p, m_status.empty() ? 0 : m_status[k]));
      const unsigned code = m_inCodes[p];
      entry->SetName(code ? GetParamText(params, CMatrix::kInputLabel, code - 1) : std::string(),
                     int(kInputNameTag + p));
      // The newly shown channels need their meter readings, so they are requested here by code.
      // Code 0 has no input and thus no meter.
      if (ppm && code) ppm->SubscribeMeter(false, code);
    } else {
      if (p >= m_nOut) continue;
      u32 key = 0;
      const bool known = OutputKey(p, &key);
      entry->SetName(known ? GetParamText(params, CMatrix::kOutputLabel, key) : std::string(),
                     int(kOutputNameTag + p));
      if (!known) continue;
      int usage = 0, lock = 0;
      ComputeUsage(p, &usage, &lock);
      entry->SetConnection(usage, lock);
      if (ppm) ppm->SubscribeMeter(true, key + 1);
    }
  }
  SetDirtyAll(true);
}

// With one shared status every visible strip changes; otherwise only the strip that shows k, if it
// is in the window. k < m_first is tested first because the unsigned difference would wrap.
void CMatChanBlck::ApplyStatus(unsigned k, int s) {
  if (m_status.size() != 1) {
    if (k < m_first || k - m_first >= m_shown) return;
    m_entries[k - m_first]->SetState(ShownStatus(k, s));
    return;
  }
  for (unsigned i = 0; i < m_shown; ++i) m_entries[i]->SetState(ShownStatus(m_first + i, s));
}

void CMatChanBlck::SetChannelStatus(unsigned k, int status) {
  if (k >= m_status.size() || m_entries.empty()) return;
  // Stored even when the channel is scrolled out of view, so that SetScroll shows the right status
  // later. On the output side the list is empty and the call ends above.
  m_status[k] = status;
  ApplyStatus(k, status);
}

// With refresh false the count is only stored and takes effect at the next status or scroll.
// Otherwise all stored statuses are applied again, since ShownStatus depends on the count.
void CMatChanBlck::SetChannelCount(int count, bool refresh) {
  if (count == m_channelCount) return;
  m_channelCount = count;
  if (!refresh || m_entries.empty()) return;
  for (unsigned k = 0; k < m_status.size(); ++k) ApplyStatus(k, m_status[k]);
}

// Updates the one visible strip that shows this code. A channel outside the window needs nothing,
// because SetScroll reads its label afresh when it comes into view.
void CMatChanBlck::SetChannelName(unsigned code, const std::wstring& text) {
  if (!m_unit || !m_outRows || m_entries.empty() || !m_inCodes) return;
  for (unsigned i = 0; i < m_shown; ++i) {
    const unsigned p = m_first + i;
    int tag = -1;
    if (m_outputs) {
      u32 key = 0;
      if (OutputKey(p, &key) && key + 1 == code) tag = int(kOutputNameTag + p);
    } else if (p < m_nIn && m_inCodes[p] == code) {
      tag = int(kInputNameTag + p);
    }
    if (tag < 0) continue;
    m_entries[i]->SetName(CutLabel(CConversions::WideToUtf8Lenient(text)), tag);
    return;
  }
}

// Recomputes usage and lock of the visible output with this code (key + 1). Outputs out of view
// are computed when SetScroll reaches them.
void CMatChanBlck::RefreshUsage(unsigned code) {
  if (m_entries.empty() || !Params() || !m_outputs) return;
  for (unsigned i = 0; i < m_shown; ++i) {
    u32 key = 0;
    if (!OutputKey(m_first + i, &key) || key + 1 != code) continue;
    int usage = 0, lock = 0;
    ComputeUsage(m_first + i, &usage, &lock);
    m_entries[i]->SetConnection(usage, lock);
    return;
  }
}

void CMatChanBlck::UpdateMeters() {
  if (!m_unit || !m_inCodes || m_entries.empty() || !m_outRows) return;
  // The table is indexed from 0, so code 1 reads entry 0. Each entry read is marked as used.
  SMeterEntry* table = m_host->GetMeterTable(m_unit, m_outputs ? 1 : 0);
  if (!table) return;
  for (unsigned i = 0; i < m_shown; ++i) {
    const unsigned p = m_first + i;
    if (m_outputs) {
      u32 key = 0;
      if (!OutputKey(p, &key)) continue;
      // An output whose key lies beyond the table still gets a level, so its bar falls to -120. An
      // input without a valid code is skipped and its bar is left alone.
      float level = -120.0f;
      if (key < CUnitMan::kMeterChannels) {
        level = table[key].level;
        table[key].used = true;
      }
      m_entries[i]->SetMeter(level);
    } else {
      if (p >= m_nIn || m_inCodes[p] == 0 || m_inCodes[p] > CUnitMan::kMeterChannels) continue;
      SMeterEntry& reading = table[m_inCodes[p] - 1];
      m_entries[i]->SetMeter(reading.level);
      reading.used = true;
    }
  }
}

// The member list goes first because it points at the strips. Each strip is then hidden and the
// block's reference given up. The empty strip list makes later calls such as SetScroll,
// UpdateMeters and valueChanged return early.
void CMatChanBlck::Clear() {
  ClearMembers();
  for (CMatChan* entry : m_entries) {
    entry->SetVisible(false);
    entry->forget();
  }
  m_entries.clear();
  m_status.clear();
  m_nOut = m_nIn = 0;
  m_outRows = nullptr;
  m_inCodes = nullptr;
  m_shown = 0;
  m_first = 0;
}

// The key counts from 0. Nothing is written when the unit has no such parameter or the text does
// not convert from UTF-8.
void CMatChanBlck::WriteLabel(u32 id, u32 key, const std::string& text) {
  IKvParams* params = Params();
  u32 row = 0;
  std::wstring wide;
  if (!params || params->FindParam(id, key, &row) != 0) return;
  if (!CConversions::TryUtf8ToWide(text, wide)) return;
  params->SetValue(row, 0, &wide, 0, false, 0, 0, false, false);
}

// Finds the edited channel from the tag alone: the offset from the tag base is the position in the
// full list, not in the window. Tag kInputNameTag + 4 is position 4; if its code is 9, the label
// with key 8 is written. Controls other than text fields and tags outside both ranges are ignored.
void CMatChanBlck::valueChanged(CControl* control) {
  if (!control || !m_unit || !m_inCodes || m_entries.empty() || !m_outRows || !Params()) return;
  auto* edit = dynamic_cast<CTextEdit*>(control);
  if (!edit) return;
  const int32 tag = control->getTag();
  const std::string text = edit->getText();
  if (tag >= kInputNameTag && tag < kInputNameTag + int32(kMaxNamed)) {
    const unsigned p = unsigned(tag - kInputNameTag);
    if (p >= m_nIn || m_inCodes[p] == 0) return;
    WriteLabel(CMatrix::kInputLabel, m_inCodes[p] - 1, text);
  } else if (tag >= kOutputNameTag && tag < kOutputNameTag + int32(kMaxNamed)) {
    const unsigned p = unsigned(tag - kOutputNameTag);
    u32 key = 0;
    if (p >= m_nOut || !OutputKey(p, &key)) return;
    WriteLabel(CMatrix::kOutputLabel, key, text);
  }
}

// Called by the name fields, as SetTabCallback registered this block with each strip. The target
// is activated with the position it reports itself.
void CMatChanBlck::OnTab(int group, unsigned index, bool backwards) {
  if (m_entries.empty()) return;
  IKvTab* next = FindNextTab(group, index, backwards);
  int g = 0;
  unsigned i = 0;
  if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
}

bool CMatChanBlck::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}
