// The MIDI library's master and its entry pair.
#include "midi/MidiMasterImpl.h"

#include <algorithm>

// A second Init fails without touching the main that runs. The factory and the setup runner are
// handed over from members that are kept, so Init can be called again after Exit.
bool CMidiMasterImpl::Init(IKvInvent* inventory, HWND messageWindow) {
  if (!inventory || !messageWindow || m_main) return false;
  m_main = std::make_unique<CMidiMain>(inventory, messageWindow, m_makeMapper, m_runSetup);
  // A constructor has no return value, so the outcome of the registration is asked for here.
  // Dropping the main on failure puts the object back to its state before Init and lets a later
  // call try again.
  if (!m_main->Registered()) {
    m_main.reset();
    return false;
  }
  return true;
}

// True also when there is no main, so a repeated call does no harm.
bool CMidiMasterImpl::Exit() {
  m_main.reset();
  return true;
}

HRESULT CMidiMasterImpl::ShowSetupDialog() {
  return m_main ? m_main->ShowSetupDialog() : E_ACCESSDENIED;
}

// The local flag gives the main a valid pointer even when the caller passes null, and makes the
// option false, with id -1, when there is no main.
int CMidiMasterImpl::GetInputDevice(bool* option) {
  bool stored = false;
  const int id = m_main ? m_main->GetInputDevice(&stored) : -1;
  if (option) *option = stored;
  return id;
}

int CMidiMasterImpl::GetOutputDevice(bool* option) {
  bool stored = false;
  const int id = m_main ? m_main->GetOutputDevice(&stored) : -1;
  if (option) *option = stored;
  return id;
}

int CMidiMasterImpl::GetMode() {
  return m_main ? m_main->GetMode() : -1;
}

// The caller gets a pointer into m_stateCopy, not into the mapper's own memory. It holds until the
// next successful call or until this object is deleted; the caller must not free it.
HRESULT CMidiMasterImpl::GetMapperState(unsigned* length, const u8** data) {
  if (!m_main) return E_ACCESSDENIED;
  if (!length) return E_POINTER;
  unsigned n = 0;
  const u8* bytes = nullptr;
  const HRESULT hr = m_main->GetMapperState(&n, &bytes);
  if (FAILED(hr)) return hr;
  // A null pointer from the main counts as zero bytes whatever length came with it, so the range
  // is never built on null plus a length.
  m_stateCopy.assign(bytes, bytes + (bytes ? n : 0));
  *length = static_cast<unsigned>(m_stateCopy.size());
  if (data) *data = m_stateCopy.data();
  return hr;
}

HRESULT CMidiMasterImpl::OpenInput(int deviceId, bool option) {
  return m_main ? m_main->OpenInput(deviceId, option) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::OpenOutput(int deviceId, bool option) {
  return m_main ? m_main->OpenOutput(deviceId, option) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::SetMode(int mode) {
  return m_main ? m_main->SetMode(mode) : E_ACCESSDENIED;
}

HRESULT CMidiMasterImpl::SetMapperState(unsigned length, const u8* data) {
  return m_main ? m_main->SetMapperState(length, data) : E_ACCESSDENIED;
}

namespace {

// A new array of the records, the caller's to delete[].
template <class T>
T* NewArray(const std::vector<T>& records) {
  // With no records this is still a real zero-length array, so the caller must delete[] it even
  // when the count is 0.
  T* array = new T[records.size()];
  std::copy(records.begin(), records.end(), array);
  return array;
}

}  // namespace

// Both pointers are checked before the array is made, so a failing call allocates nothing and
// leaves the caller's variables as they were. The ports are listed anew on each call.
HRESULT CMidiMasterImpl::GetInputDevices(unsigned* count, SMidiDevice** list) {
  if (!m_main) return E_ACCESSDENIED;
  if (!count || !list) return E_POINTER;
  const std::vector<SMidiDevice> ports = ListMidiInputs();
  *list = NewArray(ports);
  *count = static_cast<unsigned>(ports.size());
  return S_OK;
}

HRESULT CMidiMasterImpl::GetOutputDevices(unsigned* count, SMidiDevice** list) {
  if (!m_main) return E_ACCESSDENIED;
  if (!count || !list) return E_POINTER;
  const std::vector<SMidiDevice> ports = ListMidiOutputs();
  *list = NewArray(ports);
  *count = static_cast<unsigned>(ports.size());
  return S_OK;
}

HRESULT CMidiMasterImpl::GetModes(int* count, SMidiMode** list) {
  if (!m_main) return E_ACCESSDENIED;
  if (!count || !list) return E_POINTER;
  const std::vector<SMidiMode> modes = ListMidiModes();
  *list = NewArray(modes);
  *count = static_cast<int>(modes.size());
  return S_OK;
}

unsigned CMidiMasterImpl::AddListener(IMidiListener* listener) {
  return m_main ? m_main->AddListener(listener) : 0;
}

bool CMidiMasterImpl::RemoveListener(unsigned handle) {
  return m_main && m_main->RemoveListener(handle);
}
