#pragma once

// What the editor needs of each of its six section views: a view group on the editor's frame
// that (re)builds its contents for the current units and view state, takes every parameter
// change of every unit, shows the meter blocks of the units (all sections but the configuration
// section), and has a periodic entry. Reference counted like every view group: created with one
// reference, which the editor holds.

#include <string>

#include "KvTypes.h"
#include "gui/toolkit/ViewGroup.h"

class CUnitMan;
class CVstEditor;

// The sections in the order the editor creates them (and hands them changes and meters).
enum tSection : int {
  SEC_AD = 0,
  SEC_DA = 1,
  SEC_MONITOR = 2,
  SEC_MATRIX = 3,
  SEC_CONFIG = 4,
  SEC_PRESETS = 5,
  SEC_COUNT = 6,
};

class CEditorSection : public CViewGroup {
 public:
  CEditorSection(CFrame* frame, CVstEditor* editor) : CViewGroup(frame), m_editor(editor) {}

  // (Re)creates the contents for the current units, profile and view state; the size may change.
  virtual void Build() = 0;
  // A unit's parameter changed (stateChanged false), or the unit went on- or offline
  // (stateChanged true; event, index and value 0, no text).
  virtual tKvResult OnParChanged(CUnitMan* unit, bool stateChanged, int event, unsigned index, float value,
                                 const std::wstring* text) = 0;
  // The unit's meter tables were just filled: set the used flag of every entry shown.
  virtual void OnPpmData(CUnitMan* unit) = 0;
  // The periodic entry (every third host tick).
  virtual void Update() = 0;

 protected:
  CVstEditor* m_editor;
};

// A section with nothing in it: no members, no size (its rectangle is its origin).
class CEmptySection : public CEditorSection {
 public:
  using CEditorSection::CEditorSection;
  bool GetSize(CRect& rect) override {
    rect = CRect(m_origin, CPoint(0, 0));
    return true;
  }
  void Arrange(bool) override {}
  void Build() override {}
  tKvResult OnParChanged(CUnitMan*, bool, int, unsigned, float, const std::wstring*) override { return 0; }
  void OnPpmData(CUnitMan*) override {}
  void Update() override {}
};
