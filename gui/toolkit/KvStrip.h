#pragma once

// A fader strip: the column of controls a converter section shows for a channel or a group of
// linked channels. A fader on the dB taper (or linear), a value edit under it, one name edit per
// channel, a level meter per channel with its dB scale, optional indicator rows (a button per
// meter, and a switch), an optional horizontal second control, all on a flat panel that prints
// the channel numbers. The owner (an AD or DA strip) is the listener of every control and tells
// them apart by their fixed tags. Values and levels pushed from units are drawn at once.
//
// Members in order: panel, fader, value edit, the name edits, the meters, the button row, the
// switch, the second control. Offsets are relative to the strip's top-left corner; the owner
// places the strip with SetOrigin.

#include <string>
#include <vector>

#include "gui/toolkit/ButArr.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvHorSlider.h"
#include "gui/toolkit/KvPpmBar.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/KvVertSlider.h"
#include "gui/toolkit/LayerCache.h"
#include "gui/toolkit/ViewGroup.h"
#include "shared/Conversions.h"

// The strip's panel: channel numbers, and the meter area with the meters' dB scale (or two
// caption lines when the strip has no meters).
class CKvStripBack : public CKvBack {
 public:
  explicit CKvStripBack(const CRect& rect);

  void SetChannelNumbers(const std::vector<unsigned>& numbers) { m_numbers = numbers; }
  const std::vector<unsigned>& GetChannelNumbers() const { return m_numbers; }
  // The numbers as printed: "3,4".
  std::string ChannelNumberText() const;
  // Relative to the panel's top-left corner.
  void SetMeterArea(const CRect& area) { m_area = area; }
  const CRect& GetMeterArea() const { return m_area; }
  void SetAreaColour(const CColor& colour) { m_areaColour = colour; }
  CColor GetAreaColour() const { return m_areaColour; }
  void SetHasMeters(bool on) { m_hasMeters = on; }
  bool HasMeters() const { return m_hasMeters; }
  void SetCaption(int line, const char* text);
  const std::string& GetCaption(int line) const { return m_captions[line == 1]; }

  // From cached layers: the panel changes only with its size, colours and texts. Like strips share
  // the layer of the panel without numbers; each keeps a small one of its numbers' band (or, with
  // captions in the area, one of the whole panel).
  void draw(CDrawContext* context) override;
  const CLayerCache& GetLayer() const { return m_layer; }

 private:
  // The panel, with or without the channel numbers.
  void drawPanel(CDrawContext* context, bool numbers);

  CLayerCache m_layer{CLayerCache::kShared};
  CLayerCache m_numbersLayer;
  std::vector<unsigned> m_numbers;
  CRect m_area;
  CColor m_areaColour = kGreyCColor;
  bool m_hasMeters = false;
  std::string m_captions[2];
};

class CKvStrip : public CViewGroup, public IKvTab, public CConversions {
 public:
  static constexpr int32 kFaderTag = 0x1000;
  static constexpr int32 kValueEditTag = 0x1100;
  static constexpr int32 kNameEditTag = 0x1200;
  static constexpr int32 kAuxTag = 0x1300;

  explicit CKvStrip(CFrame* frame);
  ~CKvStrip() override;

  // Builds or refreshes the strip; false (nothing changed) without cap, meter bitmaps or listener.
  bool Create(const CRect& panelRect, CControlListener* listener, float faderLength, CBitmap* cap,
              unsigned meterCount, CBitmap* meterLit, CBitmap* meterBack, CBitmap* buttonBitmap,
              CBitmap* switchBitmap, const std::vector<unsigned>& channelNumbers, bool namesTakeFocus,
              CBitmap* auxHandle);

  // Ranges (in dB when taper) and the edit's range.
  void SetFader(float minimum, float maximum, float wheelStep, float defaultValue, float editMinimum,
                float editMaximum, bool taper);
  void SetFaderRange(float minimum, float maximum);
  void SetRanges(float faderMinimum, float faderMaximum, float editMinimum, float editMaximum);
  // A unit's value: fader and edit (value + editOffset), around the fader's throttle.
  void SetValue(float value, float editOffset, bool noRedraw);
  // The fader's value in dB (the raw value without taper).
  float GetFaderDb() const;
  void RefreshValueText(const char* title, const char* unit);
  void SetScale(int markCount, float topValue, float step, bool decimals);
  // Moves the fader to offset and what follows it by as much; rows by rowOffset as well.
  void SetFaderOffset(const CPoint& offset, bool hideFader, const CPoint& rowOffset);
  void SetFaderMark(bool suppressed);
  void SetFaderMarkColour(const CColor& colour, bool enabled);
  // A locked fader and edit are dimmed and take no input.
  void SetLocked(bool locked);
  void SetName(unsigned index, const std::wstring& text);
  void SetNameTitle(int line, const char* text);
  void SetBackHidden(bool hidden);
  void SetColours(const CColor& face, const CColor& fader, const CColor& edit, const CColor& text,
                  const CColor& nameText, const CColor& area);
  void SetAuxValue(float value, bool noRedraw);
  void SetAuxRange(float minimum, float maximum, float wheelStep, float defaultValue);
  void SetAuxAvailable(bool shown);
  void SetButtonValue(unsigned index, bool on);
  void SetSwitchValue(bool on);
  // New references, or null.
  CKvButton* GetButton(unsigned index) const;
  CKvButton* GetSwitchButton() const;
  // Feeds meter index and draws it at once; the rectangle drawn, or an empty one.
  CRect SetMeter(unsigned index, float level, float peak);
  void GetTags(int32* faderTag, int32* editTag, std::vector<int32>* nameTags, int32* auxTag) const;
  void GetMeterArea(CRect& area) const;
  void RemoveAll(bool keepPanel);

  CKvVertSlider* GetFader() const { return m_fader; }
  CKvTextEdit* GetValueEdit() const { return m_valueEdit; }
  CKvHorSlider* GetAux() const { return m_aux; }
  CKvStripBack* GetPanel() const { return m_panel; }
  unsigned GetNameCount() const { return static_cast<unsigned>(m_names.size()); }
  CKvTextEdit* GetNameEdit(unsigned i) const { return i < m_names.size() ? m_names[i] : nullptr; }
  unsigned GetMeterCount() const { return m_meterCount; }
  CKvPpmBar* GetMeterBar(unsigned i) const { return i < m_meters.size() ? m_meters[i] : nullptr; }
  CButArr* GetButtonRow() const { return m_buttonRow; }
  CButArr* GetSwitch() const { return m_switch; }
  bool HasTaper() const { return m_taper; }

  bool GetSize(CRect& rect) override;
  void Arrange(bool) override {}

  // IKvTab: the strip is no stop itself; its parts are.
  unsigned SetTabPos(int group, unsigned index) override;
  bool GetTabPos(int* group, unsigned* index) override;
  void SetTabCallback(IKvTabCallback* callback) override;
  void Activate(int group, unsigned index, bool focus) override;

 private:
  void FillMembers(float faderLength, bool namesTakeFocus, float nameWidth, double areaRight, float meterTop,
                   double meterWidth, double capWidth, double rowWidth, double switchWidth);
  template <class T>
  static void Release(T*& p) {
    if (p) p->forget();
    p = nullptr;
  }

  unsigned m_meterCount = 0;
  CKvStripBack* m_panel = nullptr;
  CKvVertSlider* m_fader = nullptr;
  CKvHorSlider* m_aux = nullptr;
  CKvTextEdit* m_valueEdit = nullptr;
  std::vector<CKvTextEdit*> m_names;
  std::vector<CKvPpmBar*> m_meters;
  CButArr* m_buttonRow = nullptr;
  CButArr* m_switch = nullptr;
  CPoint m_meterAreaOrigin;
  bool m_taper = false;
};
