#pragma once

#include "IpRowSource.h"
#include "IpUnitAdapt.h"

#include <string>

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

 private:
  CIpCom* m_link;
  IDataCallback* m_statusSink;
};
