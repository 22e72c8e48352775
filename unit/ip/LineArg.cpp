/*
 * Turns an ordered argument list into a command record: the command's format tells which field
 * each argument belongs to, and the first refused argument ends the filling with its error.
 */
#include "LineArg.h"

HRESULT FillRequest(SInstruction& record, u16 code, std::initializer_list<SLineArg> args) {
  return FillRequest(record, code, args.begin(), args.size());
}

HRESULT FillRequest(SInstruction& record, u16 code, const SLineArg* args, std::size_t count) {
  record.Reset(code);
  const SCommandFormat& f = CommandFormat(code);
  record.payloadSize = f.argumentSize;
  if (count != f.requestCount) return E_KV_INVALID;
  for (std::size_t i = 0; i < count; ++i) {
    const SLineArg& a = args[i];
    // Field numbers in a request start at 1, the fields array at 0.
    const int field = f.request[i];
    const SFieldSpec& spec = f.fields[field - 1];
    HRESULT hr = E_KV_INVALID;
    switch (a.kind) {
      case SLineArg::tKind::Int:
        hr = record.SetInt(field, a.value);
        break;
      case SLineArg::tKind::Fixed:
        hr = record.SetFixed(field, a.fixed);
        break;
      case SLineArg::tKind::Text: {
        std::string_view t = a.text;
        // A quoted field takes one character less than its width: width 12 leaves room for 11.
        const std::size_t room = spec.type == FT_QUOTED ? spec.width - 1u : spec.width;
        if (a.cut && t.size() > room) t = t.substr(0, room);
        hr = record.SetText(field, t);
        break;
      }
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
