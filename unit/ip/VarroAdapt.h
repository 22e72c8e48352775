#pragma once

#include "IpRowSource.h"
#include "IpUnitAdapt.h"

#include <string>
#include <string_view>

class CIpCom;
class IDataCallback;

// The adapter of every network unit, whatever its type: it holds the unit's rows (through its
// base) and is the receiving end of the unit's link. The command protocol, the request engine
// and the meter streams join it later; until then its link operations take nothing in and its
// unit commands answer as an adapter without a request engine does.
class CVarroAdapt : public CIpUnitAdapt {
 public:
  CVarroAdapt(std::wstring model, CIpCom* link, IUnitParCallback* store, IDataCallback* statusSink,
              const SIpRowSource& source = NetworkRowSource());
  ~CVarroAdapt() override;

  // IUnitData (the serial-side operations are the base's)
  int OnReceive(const char* data, int length, bool isMeter) override;
  HRESULT Restart(bool flag) override;
  HRESULT SetBootMode(bool recovery) override;
  HRESULT Identify(int value) override;
  HRESULT SetNetworkSettings(int kind, int flag, std::wstring ip, std::wstring mask, std::wstring gateway,
                             std::wstring extra) override;
  HRESULT ProgramFirmware(int step, const char* record) override;
  HRESULT Resync(bool full) override;
  HRESULT RestoreDefaults() override;
  void Tick() override;

  CIpCom* Link() const { return m_link; }
  IDataCallback* StatusSink() const { return m_statusSink; }

  // ---- Model configuration ----
  // After the handshake, and after every later change of the reported hardware: decides from the
  // unit type, the fitted boards and the firmware which rows exist, which list values may be
  // chosen, the ranges, texts and port types that differ from the catalogue, and the meter
  // stream settings.
  void BuildModelTables();
  bool BuildFirstGenTables();
  bool BuildSecondGenTables();
  bool BuildSelvaTables();
  bool BuildRaldaTables();
  // Keeps the rows derived from a value the unit sent current (board descriptions, the current
  // sync input, the channel count of routing presets). 11 for a row outside the table.
  tKvResult UpdateDerivedValues(u32 row, float value, const std::wstring* text);
  // Board kinds recognised by the first seven characters (the part number) of a board's Type text.
  bool IsFirstGenDigiLinkMainBoard(std::wstring_view partNumber) const;
  bool IsAnalogBaseBoard(std::wstring_view partNumber) const;
  // Channel slots per meter stream and the level encoding (A: level and peak as 16-bit halves).
  u32 StreamCapacity() const { return m_streamCapacity; }
  bool EncodingA() const { return m_encodingA; }

 private:
  CIpCom* m_link;
  IDataCallback* m_statusSink;

  // ---- Model configuration ----
  u32 m_streamCapacity = 64;
  bool m_encodingA = false;
};
