#include "VarroAdapt.h"

CVarroAdapt::CVarroAdapt(std::wstring model, CIpCom* link, IUnitParCallback* store, IDataCallback* statusSink,
                         const SIpRowSource& source)
    : CIpUnitAdapt(std::move(model), store, source), m_link(link), m_statusSink(statusSink) {}

CVarroAdapt::~CVarroAdapt() = default;

int CVarroAdapt::OnReceive(const char*, int, bool) {
  return 0;
}
HRESULT CVarroAdapt::Restart(bool) {
  return E_ACCESSDENIED;
}
HRESULT CVarroAdapt::SetBootMode(bool) {
  return E_ACCESSDENIED;
}
HRESULT CVarroAdapt::Identify(int) {
  return E_ACCESSDENIED;
}
HRESULT CVarroAdapt::SetNetworkSettings(int, int, std::wstring, std::wstring, std::wstring, std::wstring) {
  return E_FAIL;
}
HRESULT CVarroAdapt::ProgramFirmware(int, const char*) {
  return E_FAIL;
}
HRESULT CVarroAdapt::Resync(bool) {
  return E_ACCESSDENIED;
}
HRESULT CVarroAdapt::RestoreDefaults() {
  return E_ACCESSDENIED;
}
void CVarroAdapt::Tick() {}
