#pragma once

// Section headers. Every section shows one column per unit, and each column starts with a
// CHeader: the unit's number and name (both editable in place), a status box that tells the
// unit's clock and connection state in colour (blinking while something is wrong), and, by
// section, the line-level menu or the monitor processing's load counters. Groups of controls hang
// below it and the header's background grows to frame them. A CSimpleHeader is a titled group
// inside a column (optionally with a "6dB Gain" button); CHeadBack is the background of both.
//
// Feature flags of CHeader::Build: bit 0 status box, bit 1 line menu, bit 2 counters.
// UI thread only.

#include <string>

#include "KvTypes.h"
#include "gui/toolkit/KvBack.h"
#include "gui/toolkit/KvButton.h"
#include "gui/toolkit/KvFrame.h"
#include "gui/toolkit/KvOptionMenu.h"
#include "gui/toolkit/KvTextEdit.h"
#include "gui/toolkit/ViewGroup.h"
#include "shared/Conversions.h"

class CUnitMan;
class CVstEditor;
class IKvParams;

// Unit colours by unit number modulo 8: black, red, green, blue, yellow, magenta, cyan, white.
extern const CColor UnitColours[8];

// The line menu's value text: " Line: <entry title>"; false (no text) for a value outside the
// entries. userData is the menu.
bool LineMenuText(float value, char* text, void* userData);

// The background of a header: a frame in the unit colour with a title band across its top.
class CHeadBack : public CKvFrame {
 public:
  static constexpr double kMinWidth = 298;
  static constexpr double kBandHeight = 22;

  CHeadBack(const CRect& rect, CVstEditor* editor);
  ~CHeadBack() override;

  void SetFlags(int flags) { m_flags = flags; }
  int GetFlags() const { return m_flags; }
  void SetBorderWidth(double width) { m_borderWidth = width; }
  double GetBorderWidth() const { return m_borderWidth; }
  // The bottom of the title band, from the background's top: the least height that shows it whole.
  double BandBottom() const { return m_borderWidth + kBandHeight; }
  CColor GetFrameColour() const { return m_frameColour; }

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect&) override { draw(context); }

 private:
  CVstEditor* m_editor;
  CKvBack* m_band = nullptr;
  int m_flags = 0;
};

class CHeader : public CViewGroup, public CControlListener, public CConversions {
 public:
  enum : int { kStatusBox = 1, kLineMenu = 2, kCounters = 4 };
  static constexpr u32 kUnitIdParam = 0x1000028;
  static constexpr u32 kUnitNameParam = 0x1000038;
  static constexpr u32 kLineLevelParam = 0x10048;
  static constexpr u32 kClockStateParam = 0x80008;
  static constexpr u32 kExternalSyncParam = 0x80090;
  static constexpr u32 kDaLockParam = 0x80088;
  static constexpr double kCounterWidth = 83;
  // Where the hung groups start below the header's band.
  static constexpr double kGroupTop = 22;

  CHeader(const CRect& origin, CFrame* frame, CVstEditor* editor);
  ~CHeader() override;

  // Creates or re-binds the controls for the unit. False without unit, background or editor, and
  // (after storing unit and flags) when the unit's parameter set cannot be found.
  bool Build(CUnitMan* unit, int flags);
  // Every parameter change and state change of the section's units; 11 when a change arrives and
  // the unit's parameter set cannot be found, else 0.
  int OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned row, float value,
                   const std::wstring* text);
  void UpdateStatus(bool withCounts, bool sumError, unsigned sumFxUsed, unsigned sumFxTotal,
                    unsigned sumInpUsed, unsigned sumInpTotal, bool zorpaError, unsigned zorpaChUsed,
                    unsigned zorpaChTotal, unsigned zorpaEqUsed, unsigned zorpaEqTotal);
  // Flips the blink phase; while blinking, recomputes the status box.
  void ToggleBlink();
  void FillLineMenu();
  // At least 298 pixels wide, at least 381 with the counters.
  void SetBackRect(const CRect& rect);
  void AddGroup(CViewGroup* group);
  // Detaches all members and releases the background and controls but the status box.
  void RemoveAll();

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  void valueChanged(CControl* control) override;

  // For the section views and tests.
  CUnitMan* GetUnit() const { return m_unit; }
  int GetFlags() const { return m_flags; }
  CHeadBack* GetBack() const { return m_back; }
  CKvTextEdit* GetNumberEdit() const { return m_number; }
  CKvTextEdit* GetNameEdit() const { return m_name; }
  CKvTextEdit* GetStatusBox() const { return m_status; }
  CKvOptionMenu* GetLineMenu() const { return m_lineMenu; }
  CKvTextEdit* GetCounter(unsigned i) const { return i < 4 ? m_counters[i] : nullptr; }
  bool IsBlinking() const { return m_blinking; }
  bool GetBlinkPhase() const { return m_blinkPhase; }
  unsigned GetFixedCount() const { return m_fixedCount; }

 private:
  IKvParams* Params() const;
  // The row of (id, key 0), or the row count when the unit lacks it (never a real row).
  u32 RowOf(IKvParams* params, u32 id) const;
  void ShowUnitNumber(float value);
  void ShowUnitName(IKvParams* params);
  // The member index of the line menu, or -1.
  int LineMenuMember() const;

  CVstEditor* m_editor;
  CUnitMan* m_unit = nullptr;
  CHeadBack* m_back = nullptr;
  CKvTextEdit* m_number = nullptr;
  CKvTextEdit* m_name = nullptr;
  CKvTextEdit* m_status = nullptr;
  CKvOptionMenu* m_lineMenu = nullptr;
  CKvTextEdit* m_counters[4] = {};
  int m_flags = 0;
  bool m_blinkPhase = false;
  bool m_blinking = false;
  bool m_sumError = false;
  bool m_zorpaError = false;
};

// A titled sub-group inside a column, with an optional "6dB Gain" button. Always framed in black.
class CSimpleHeader : public CViewGroup, public CControlListener {
 public:
  static constexpr u32 kDaGainParam = 0x20009;

  CSimpleHeader(const CRect& origin, CFrame* frame, CVstEditor* editor);
  ~CSimpleHeader() override;

  bool Build(CUnitMan* unit, bool withGainButton);
  void SetMargin(double margin);
  void SetBackSize(const CRect& rect);
  // Whether the title edit takes mouse input (it shows the title either way).
  void SetTitleShown(bool shown);
  // A new reference to the title edit (the caller releases it); null when there is none.
  CKvTextEdit* GetTitleEdit();
  void SetTitle(const char* utf8);
  void AddGroup(CViewGroup* group);

  bool GetSize(CRect& rect) override;
  void Arrange(bool flag) override;
  void valueChanged(CControl* control) override;

  CHeadBack* GetBack() const { return m_back; }
  CKvButton* GetGainButton() const { return m_gainButton; }
  CUnitMan* GetUnit() const { return m_unit; }
  const std::string& GetTitle() const { return m_title; }
  unsigned GetFixedCount() const { return m_fixedCount; }

 private:
  CVstEditor* m_editor;
  CUnitMan* m_unit = nullptr;
  CHeadBack* m_back = nullptr;
  CKvTextEdit* m_titleEdit = nullptr;
  CKvButton* m_gainButton = nullptr;
  std::string m_title;
  bool m_titleShown = false;
};
