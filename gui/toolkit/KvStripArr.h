#pragma once

// Fader strips side by side, each with a pair of buttons titled "M" and "S" beside its fader, as
// the monitor views use them. Strips overlap by one pixel; a strip is 73 px wide, plus one meter
// width for every meter beyond the first. The array owns the Tab order through its strips.
//
// Members: 2h the strip h, 2h + 1 its button pair (both groups).

#include <string>
#include <vector>

#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvStrip.h"

class CKvStripArr : public CViewGroup, public IKvTabCallback, public CConversions {
 public:
  explicit CKvStripArr(CFrame* frame);
  ~CKvStripArr() override;

  // meterCounts holds one meter count per strip; false when a bitmap or the listener is missing
  // or the list is shorter than count.
  bool Create(const CPoint& position, CControlListener* listener, float faderLength, CBitmap* cap,
              unsigned count, const std::vector<unsigned>& meterCounts, CBitmap* meterLit, CBitmap* meterBack,
              CBitmap* mBitmap, CBitmap* sBitmap, CBitmap* auxHandle);
  // The first name edit of strip index.
  void SetName(unsigned index, const std::wstring& text);
  void SetColours(const CColor& face, const CColor& fader, const CColor& edit, const CColor& text,
                  const CColor& nameText, const CColor& area);
  // Replaces the fixed tags of strip index (name edit i gets nameTagBase + i).
  void SetTags(unsigned index, int32 faderTag, int32 editTag, int32 nameTagBase, int32 mTag, int32 sTag,
               int32 auxTag);
  void RemoveAll();

  unsigned GetCount() const { return m_count; }
  CKvStrip* GetStrip(unsigned i) const { return i < m_strips.size() ? m_strips[i] : nullptr; }
  CButArr* GetPair(unsigned i) const { return i < m_pairs.size() ? m_pairs[i] : nullptr; }

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}
  void OnTab(int group, unsigned index, bool backwards) override;

 private:
  std::vector<CKvStrip*> m_strips;
  std::vector<CButArr*> m_pairs;
  unsigned m_count = 0;
};
