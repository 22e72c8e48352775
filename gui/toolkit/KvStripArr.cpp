// Arrays of fader strips.

#include "gui/toolkit/KvStripArr.h"

#include "gui/toolkit/DrawPrimitives.h"
#include "gui/toolkit/SkinColours.h"

namespace {
// Create passes this one tab group to every strip; the strip's number serves as the index that
// sets the strips apart.
constexpr int kArrayTabGroup = 0x5000;
constexpr double kStripHeight = 328;
constexpr float kStripWidth = 73;
}  // namespace

CKvStripArr::CKvStripArr(CFrame* frame) : CViewGroup(frame) {}

CKvStripArr::~CKvStripArr() {
  RemoveAll();
}

bool CKvStripArr::Create(const CPoint& position, CControlListener* listener, float faderLength, CBitmap* cap,
                         unsigned count, const std::vector<unsigned>& meterCounts, CBitmap* meterLit,
                         CBitmap* meterBack, CBitmap* mBitmap, CBitmap* sBitmap, CBitmap* auxHandle) {
  // These checks come before any change, so a refused call leaves the array as it was. auxHandle
  // isn't checked and goes to the strips as it comes, null included.
  if (!cap || !meterLit || !meterBack || !mBitmap || !sBitmap || !listener) return false;
  if (meterCounts.size() < count) return false;
  // With an unchanged count the existing strips and pairs are kept and set up again below; another
  // count starts from an empty array.
  if (count != m_count) RemoveAll();
  m_count = count;
  if (count > 0 && m_strips.empty())
    for (unsigned h = 0; h < count; ++h) {
      m_strips.push_back(new CKvStrip(m_frame));
      m_pairs.push_back(new CButArr(m_frame));
    }
  const bool newTable = m_members.empty();
  if (newTable && count > 0) {
    // Two slots per strip: a count of 3 gives 6 slots, with strip 2 in slot 4 and its pair in slot
    // 5.
    m_members.resize(2 * count);
    m_memberCount = 2 * count;
  }

  m_origin = position;
  m_right = position.x;
  const double M = meterBack->getWidth();
  const double y = position.y;
  double x = position.x;
  for (unsigned h = 0; h < count; ++h) {
    const unsigned meters = meterCounts[h];
    // Zero meters and one meter both give 73; the test also keeps meters - 1 from wrapping around
    // at zero. With a 10 px meter bitmap, 3 meters give 10 * 2 + 73 = 93.
    const float width =
        meters < 2 ? kStripWidth : static_cast<float>(M) * static_cast<float>(meters - 1) + kStripWidth;
    CKvStrip* strip = m_strips[h];
    strip->Create(CRect(x, y, x + width, y + kStripHeight), listener, faderLength, cap, meters, meterLit,
                  meterBack, nullptr, nullptr, {}, true, auxHandle);
    strip->SetFaderOffset(CPoint(3, 41), false, CPoint(0, 0));
    strip->SetTabCallback(this);
    strip->SetTabPos(kArrayTabGroup, h);

    CButArr* pair = m_pairs[h];
    pair->CreateFromVector(CPoint(0, 0), 1, 2, 0, {mBitmap, sBitmap}, listener, false);
    pair->SetItemStyle(-1, kNormalFontSmall, 0, kBoldFace, WithAlpha(SkinWhite, 220));
    pair->SetTitles(0, "M", "M");
    pair->SetTitles(1, "S", "S");

    // Offsets from the array's origin (the position).
    auto place = [this](unsigned index, CViewGroup* group, const CPoint& at) {
      // A slot holds a reference of its own beside the one from new that m_strips or m_pairs
      // keeps. The new group is remembered before the old one is let go, and a slot that already
      // holds the group takes no second reference.
      SGroupMember& m = m_members[index];
      if (m.group != group) {
        group->remember();
        if (m.group) m.group->forget();
        m.group = group;
      }
      m.offsetX = at.x;
      m.offsetY = at.y;
      m.mouse = true;
      m.shown = true;
    };
    place(2 * h, strip, CPoint(x - position.x, 0));
    // The pair sits right of the fader cap and level with the fader's own offset of 41: a 30 px
    // cap puts it 18 + 30 + 8 = 56 px from the strip's left edge.
    place(2 * h + 1, pair, CPoint(x - position.x + 18 + cap->getWidth() + 8, 41));

    // The step is one pixel short of the width, which makes neighbours overlap: 73 px strips
    // starting at 0 are placed at 0, 72 and 144.
    m_right += width - 1;
    m_bottom = y + kStripHeight;
    x += width - 1;
  }
  // Put every strip and pair where it belongs, then on the frame when the array is visible.
  for (unsigned i = 0; i < m_memberCount; ++i) Reposition(i);
  SetVisible(m_visible);
  return true;
}

void CKvStripArr::SetName(unsigned index, const std::wstring& text) {
  if (index < m_strips.size()) m_strips[index]->SetName(0, text);
}

void CKvStripArr::SetColours(const CColor& face, const CColor& fader, const CColor& edit, const CColor& text,
                             const CColor& nameText, const CColor& area) {
  for (CKvStrip* strip : m_strips) strip->SetColours(face, fader, edit, text, nameText, area);
  for (CButArr* pair : m_pairs) pair->SetBackColour(fader);
}

void CKvStripArr::SetTags(unsigned index, int32 faderTag, int32 editTag, int32 nameTagBase, int32 mTag,
                          int32 sTag, int32 auxTag) {
  if (index >= m_strips.size()) return;
  CKvStrip* strip = m_strips[index];
  if (CKvVertSlider* fader = strip->GetFader()) fader->setTag(faderTag);
  if (CKvTextEdit* edit = strip->GetValueEdit()) edit->setTag(editTag);
  for (unsigned i = 0; i < strip->GetNameCount(); ++i)
    if (CKvTextEdit* name = strip->GetNameEdit(i)) name->setTag(nameTagBase + static_cast<int32>(i));
  if (CKvHorSlider* aux = strip->GetAux()) aux->setTag(auxTag);
  m_pairs[index]->SetTag(0, mTag);
  m_pairs[index]->SetTag(1, sTag);
}

void CKvStripArr::OnTab(int group, unsigned index, bool backwards) {
  if (m_memberCount == 0) return;
  IKvTab* next = FindNextTab(group, index, backwards);
  int g = 0;
  unsigned i = 0;
  // The focus moves only when a next stop exists and reports its position; otherwise it stays
  // where it is.
  if (next && next->GetTabPos(&g, &i)) next->Activate(g, i, true);
}

// Drops the table's members first, then the references from new, and resets the origin and extent.
// Create relies on the emptied lists to make new strips after a change of count.
void CKvStripArr::RemoveAll() {
  ClearMembers();
  for (CKvStrip* strip : m_strips) strip->forget();
  for (CButArr* pair : m_pairs) pair->forget();
  m_strips.clear();
  m_pairs.clear();
  m_count = 0;
  m_origin = CPoint(0, 0);
  m_right = m_bottom = 0;
}

bool CKvStripArr::GetSize(CRect& rect) {
  rect = CRect(m_origin.x, m_origin.y, m_right, m_bottom);
  return true;
}
