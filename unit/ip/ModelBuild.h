#pragma once

#include "CardKinds.h"
#include "KvTypes.h"
#include "RouteChannels.h"

#include <functional>
#include <initializer_list>
#include <string>

class CIpUnitAdapt;

// The common frame of the model builders of the network units: reading the boards and firmware
// the unit reported, the pass over all rows that decides which rows exist for the model, and the
// row changes the family rules make. Works on the adapter's rows through its row access.
class CModelBuild {
 public:
  // Keys of the hardware-configuration rows (board positions).
  static constexpr u32 kMainBoardKey = 0;
  static constexpr u32 kFirstSlotKey = 7;  // card slot s is key s + 7
  static constexpr u32 kSlots = 8;
  static constexpr u32 kDanteIpKey = 16;

  explicit CModelBuild(CIpUnitAdapt& adapt) : m_adapt(adapt) {}

  // ---- What the unit reported ----

  // The Type text of a board position, or null when the row does not exist.
  const std::wstring* TypeText(u32 key);
  // The HW Status row of the position exists and holds 1.
  bool HwStatusOk(u32 key);
  // The card kind at a position: the main board needs only its Type text, every other position
  // also an HW Status of 1.
  tCardKind KindAt(u32 key);
  tCardKind SlotKind(u32 slot) { return KindAt(kFirstSlotKey + slot); }
  // The main board is the DigiLink main board of this family.
  bool MainBoardIsDigiLink(tBoardFamily family);
  // The version number of a firmware item in the SW Version text of a position; 0 when absent.
  u32 Version(u32 key, const wchar_t* item);

  // ---- The activation pass ----

  // Walks every parameter in table order: clears the active flags and list availability of all
  // its rows, calls rule(paramId, firstRow, rowCount), and then keeps the parameter in the row
  // index only when one of its rows became active.
  void ActivationPass(const std::function<void(u32 paramId, u32 firstRow, u32 rowCount)>& rule);

  // ---- Row changes of the rules (row is a row of the table) ----

  void Activate(u32 row);
  // Active, and every list value 0 .. max available (only active for rows that are no lists).
  void AllValues(u32 row);
  // Active with exactly these list values available.
  void Values(u32 row, std::initializer_list<u32> values);
  void Offer(u32 row, u32 value, bool available);
  void Deactivate(u32 row);
  void SetRange(u32 row, float min, float max, float softMin, float softMax);
  void SetMax(u32 row, float max);  // maximum and soft maximum
  void SetSoftMax(u32 row, float softMax);
  void SetSoft(u32 row, float softMin, float softMax);
  // Sets the default and stores it as the row's value.
  void SetDefault(u32 row, float value);
  // Text of list value `value` in the row's own list texts (rows that have their own texts only).
  void SetListText(u32 row, u32 value, const std::wstring& text);
  // The text of a string row.
  void SetText(u32 row, const std::wstring& text);
  // Stores a port type as the value of a routing type row.
  void SetValue(u32 row, float value);

  // The rule of the routing rows: when `paramId` is one of them, stores the port types of the
  // channels into the type rows and activates the rows of every channel whose row groups include
  // the row's group; the label and processing rows only when `sidesTakePart`. Channels beyond
  // `channels` are left as they are. False for any other id.
  bool ApplyRouteRows(u32 paramId, u32 firstRow, u32 rowCount, const CRouteChannels& channels, bool firstGen,
                      bool sidesTakePart);

  // ---- Model rows after the pass ----

  // Stores the value of (paramId, key) when the row exists and the value differs, and tells the
  // store's observers with event 0.
  void SetModelValue(u32 paramId, u32 key, float value);

  CIpUnitAdapt& Adapt() { return m_adapt; }

 private:
  u32 Find(u32 paramId, u32 key);

  CIpUnitAdapt& m_adapt;
};

// " %u"-style formatting of the texts the builders write.
std::wstring FormatCardPort(const wchar_t* base, u32 card, u32 port);  // "<base> Card c - p"
std::wstring FormatCard(const wchar_t* base, u32 card);                // "<base> Card c"
