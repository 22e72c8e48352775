// The MIDI library's master and its entry pair.
#include "midi/MidiMasterImpl.h"

bool CMidiMasterImpl::Init(IKvInvent* inventory, HWND messageWindow) {
  if (!inventory || !messageWindow || m_main) return false;
  m_main = std::make_unique<CMidiMain>(inventory, messageWindow, m_makeMapper, m_runSetup);
  if (!m_main->Registered()) {
    m_main.reset();
    return false;
  }
  return true;
}

bool CMidiMasterImpl::Exit() {
  m_main.reset();
  return true;
}

HRESULT CMidiMasterImpl::ShowSetupDialog() {
  return m_main ? m_main->ShowSetupDialog() : E_ACCESSDENIED;
}

int CMidiMasterImpl::GetInputDevice(char* flag) {
  bool option = false;
  const int id = m_main ? m_main->GetInputDevice(&option) : -1;
  if (flag) *flag = option ? 1 : 0;
  return id;
}

int CMidiMasterImpl::GetOutputDevice(char* flag) {
  bool option = false;
  const int id = m_main ? m_main->GetOutputDevice(&option) : -1;
  if (flag) *flag = option ? 1 : 0;
  return id;
}

int CMidiMasterImpl::GetMode() {
  return m_main ? m_main->GetMode() : -1;
}

HRESULT CMidiMasterImpl::GetMapperState(unsigned* length, u8** data) {
  if (!m_main) return E_ACCESSDENIED;
  if (!length) return E_POINTER;
  unsigned n = 0;
  const u8* bytes = nullptr;
  const HRESULT hr = m_main->GetMapperState(&n, &bytes);
  if (FAILED(hr)) return hr;
  m_stateCopy.assign(bytes, bytes + (bytes ? n : 0));
  *length = static_cast<unsigned>(m_stateCopy.size());
  if (data) *data = m_stateCopy.data();
  return hr;
}

HRESULT CMidiMasterImpl::OpenInput(int deviceId, bool flag) {
  return m_main ? m_main->OpenInput(deviceId, flag) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::OpenOutput(int deviceId, bool flag) {
  return m_main ? m_main->OpenOutput(deviceId, flag) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::SetMode(int mode) {
  return m_main ? m_main->SetMode(mode) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::SetMapperState(unsigned length, const u8* data) {
  return m_main ? m_main->SetMapperState(length, data) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::GetInputDevices(unsigned* count, std::vector<SMidiDevice>* list) {
  if (!count || !list) return E_POINTER;
  *list = ListMidiInputs();
  *count = static_cast<unsigned>(list->size());
  return S_OK;
}

HRESULT CMidiMasterImpl::GetOutputDevices(unsigned* count, std::vector<SMidiDevice>* list) {
  if (!count || !list) return E_POINTER;
  *list = ListMidiOutputs();
  *count = static_cast<unsigned>(list->size());
  return S_OK;
}

HRESULT CMidiMasterImpl::GetModes(int* count, std::vector<SMidiMode>* list) {
  if (!count || !list) return E_POINTER;
  *list = ListMidiModes();
  *count = static_cast<int>(list->size());
  return S_OK;
}

unsigned CMidiMasterImpl::AddListener(IMidiListener* listener) {
  return m_main ? m_main->AddListener(listener) : 0;
}

bool CMidiMasterImpl::RemoveListener(unsigned handle) {
  return m_main && m_main->RemoveListener(handle);
}
