#pragma once

// The rules by which the converter strips (AD and DA) turn control values into unit writes and
// unit values into control positions: quantising to a row's step and clamping to its soft range,
// the Line-mode clip-level steps of 3 dB with the fine fader inside a step, the group-gain
// difference, and the texts of the group menu. Pure functions over a row's descriptor, plus the
// one write.

#include <string>

#include "IKvParams.h"
#include "KvTypes.h"
#include "platform/view/Vstgui.h"

// The value rounded to the descriptor's step (halves away from zero; no rounding with step 0),
// then clamped to the soft range: above the soft maximum the soft maximum, else at least the
// soft minimum. A non-finite value gives the soft minimum.
float QuantiseValue(const SParamDesc& desc, float value);

// Writes a control value to a unit row: a text row (value type string) takes the UTF-8 text
// widened (a null text writes an empty one), any other row the quantised, clamped value. Nothing
// is written when the row's descriptor cannot be read (false). *sent (when given) receives the
// value written, for value edits that show it. The unit's answer moves the controls.
bool QuantiseAndSet(IKvParams* params, u32 row, float value, const char* utf8Text = nullptr,
                    float* sent = nullptr);

// Whether a row applies to a value: CheckValue neither "not applicable" nor "not fitted", "bad
// argument" or "not found".
bool RowApplies(IKvParams* params, u32 row, float value);

// The group-gain write of a grouped channel: the channel's target gain quantised and clamped with
// its own gain row's descriptor, less its current gain (30 -> 33 gives 3).
float GroupGainDelta(const SParamDesc& gainDesc, float target, float current);

// The group menu's value text: "-" for 0, "G<n>" for 1..; false for a negative value or one not
// below the menu's entry count. userData is the menu (a COptionMenu).
bool GroupMenuText(float value, char* text, void* userData);

// The clip-level steps of a Line gain row (3 dB apart from the soft minimum up).
class CClipSteps {
 public:
  static constexpr unsigned kNoStep = 16;
  static constexpr float kFine = 1.5f;

  CClipSteps() = default;
  explicit CClipSteps(const SParamDesc& lineDesc);

  // Number of buttons: trunc((max - min) / 3 + 1.5).
  unsigned Count() const { return m_count; }
  // Button j's title: "<trunc(max) - 3j> dBu" (the top button is the highest level).
  std::string Title(unsigned button) const;
  // The step a button stands for, and back.
  unsigned StepOfButton(unsigned button) const { return m_count - 1 - button; }
  unsigned ButtonOfStep(unsigned step) const { return m_count - 1 - step; }

  // A reported gain value: its step (m - trunc(soft minimum / 3), m = trunc((v + 1.5 + 0.001) / 3)),
  // the fine part v - 3m and the step's base 3 x step + soft minimum. A value outside the soft
  // range counts as the nearest end of it, as the value edit shows it; a value that does not read
  // (NaN) has no step yet.
  struct SSplit {
    unsigned step = kNoStep;
    float fine = 0;
    float base = 0;
  };
  SSplit Split(float value) const;
  // The fader's reach inside a step: -1.5..+1.5, but 0 at the bottom of the lowest step and at
  // the top of the highest.
  void FaderRange(unsigned step, float* minimum, float* maximum) const;
  // The gain written when button j is pressed with the gain at `current` (taken within the soft
  // range) in step `step`; false (nothing to write) when the button stands for the current step
  // or no step is known yet.
  bool PressValue(unsigned button, unsigned step, float current, float* value) const;
  // The gain the fine fader's value f stands for in step `step`: min(f, 1.5 - rowStep) + base.
  float FaderValue(float fader, unsigned step, float rowStep) const;

 private:
  // The value within the soft range.
  float WithinRange(float value) const;

  unsigned m_count = 0;
  float m_max = 0;
  float m_softMin = 0;
  float m_softMax = 0;
};
