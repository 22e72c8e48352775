#pragma once

// Wrappers of the client library's controls. EuControl holds what every kind shares (id,
// persistence id, freeze, attributes, its primitives by index); each kind creates and destroys its
// own object, and the array and meter kinds add their operations.

#include "platform/eucon/EuConApi.h"
#include "platform/eucon/EuPrimitive.h"

class EuControl {
 public:
  enum class Kind {
    Fader,
    Switch,
    SwitchArray,
    Knob,
    KnobCell,
    KnobCellArray,
    MultiMeter,
    TextDisplay,
    Graph
  };

  virtual ~EuControl();
  EuControl(const EuControl&) = delete;
  EuControl& operator=(const EuControl&) = delete;

  Kind GetKind() const { return m_kind; }
  EuHandle Handle() const { return m_handle; }
  int SetId(int id);
  int SetPersistenceID(const char* id);
  int Freeze();
  int Thaw();
  int Refresh();
  int SetAttribute(int key, int value, int option = 0);
  int SetAttribute(int key, const char* text);
  // The primitive at that index; an empty primitive for the array kinds or when the library has none.
  EuPrimitive GetPrimitive(int index);

 protected:
  explicit EuControl(Kind kind);

 private:
  Kind m_kind;
  EuHandle m_handle = nullptr;
};

class EuControlFader : public EuControl {
 public:
  EuControlFader() : EuControl(Kind::Fader) {}
};
class EuControlSwitch : public EuControl {
 public:
  EuControlSwitch() : EuControl(Kind::Switch) {}
};
class EuControlKnob : public EuControl {
 public:
  EuControlKnob() : EuControl(Kind::Knob) {}
};
class EuControlKnobCell : public EuControl {
 public:
  EuControlKnobCell() : EuControl(Kind::KnobCell) {}
};
class EuControlTextDisplay : public EuControl {
 public:
  EuControlTextDisplay() : EuControl(Kind::TextDisplay) {}
};
class EuControlGraph : public EuControl {
 public:
  EuControlGraph() : EuControl(Kind::Graph) {}
};

class EuControlSwitchArray : public EuControl {
 public:
  EuControlSwitchArray() : EuControl(Kind::SwitchArray) {}
  // Appends a member; its member id goes to *memberId.
  int PushBack(EuControlSwitch& member, int* memberId);
  int Remove(int memberId);
};

class EuControlKnobCellArray : public EuControl {
 public:
  EuControlKnobCellArray() : EuControl(Kind::KnobCellArray) {}
  int PushBack(EuControlKnobCell& member, int* memberId);
  int Remove(int memberId);
  // The member with that id, or null.
  EuHandle GetContainedControlByMemberID(int memberId);
};

class EuControlMultiMeter : public EuControl {
 public:
  EuControlMultiMeter() : EuControl(Kind::MultiMeter) {}
  int SetFormat(unsigned format, const int* channelTypes, int count);
  int SetUserData(int userId, int option = 0);
};
