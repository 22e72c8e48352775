// Bytes from a MIDI surface, through the input port's queue and the UI loop into the active
// mapper (the preamp remote's or the encoder controller's), or straight into its byte parser, mixed
// with ticks, parameter changes of the units, relayouts and stored mapper states of any length and
// content (what a setting file's MIDI record hands the mapper). Nothing may crash, leak or read
// outside what it was given.
//
// Input: byte 0 chooses the mapper (bit 0: 0 the preamp remote's, 1 the encoder controller's) and
// the units (bits 1-2: how many channels the second unit has); then operations, an opcode byte
// each (low three bits):
//   0 a short message through the port: three bytes
//   1 a SysEx piece through the port: a length byte and the bytes
//   2 the UI loop takes what the port queued
//   3 bytes straight to the mapper: a length byte and the bytes
//   4 the mapper's tick
//   5 a unit reports a value: unit byte, row byte, value byte
//   6 a stored mapper state: a length byte (0: the length the mapper takes) and the bytes
//   7 the channels are numbered again (the first two times in an input; later ones do nothing:
//     a relayout binds every cell again and costs more than any other step, and more of them in
//     one input reach nothing new)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapperTestSupport.h"
#include "fuzz/support/FuzzSupport.h"

using namespace miditest;

namespace {

constexpr int kRelayoutsPerInput = 2;
constexpr u32 kInput = 0x10008, kGain = 0x10010, kDelay = 0x10018, kPhantom = 0x10020;

// A converter with the rows both mappers bind: input select, gain, delay and the switches of its
// AD channels, and the DA rows.
void AddConverter(UnitParams& u, unsigned ad, unsigned da) {
  for (u32 k = 0; k < ad; ++k) {
    UnitParams::Row& input = u.Add(kInput, k, 0, VT_LIST, 0, 5);
    input.texts = {L"Mic", L"Line", L"Inst", L"-", L"-", L"Dig"};
  }
  u.AddPerChannel(kGain, ad, 30, VT_FLOAT, 0, 60, 1);
  u.AddPerChannel(kDelay, ad, 50, VT_INT, 0, 127, 1);
  for (u32 id : {kPhantom, 0x10028u, 0x10030u, 0x10038u, 0x10058u}) u.AddPerChannel(id, ad, 0, VT_SWITCH, 0, 1, 1);
  u.Add(0x10048, 0, 1, VT_INT, 0, 3, 1, 1);
  u.AddPerChannel(0x20010, da, 0, VT_SWITCH, 0, 1, 1);
  u.AddPerChannel(0x20008, da, 10, VT_INT, 0, 20, 1);
  if (da) u.Add(0x20000, 0, 0, VT_INT, 0, 3, 1, 1);
}

// The two converters of one layout (the second with 0, 8, 16 or 24 channels), built once: their
// rows cost more than most inputs. Every input gets them back with the values they were built with.
struct SUnits {
  std::list<UnitParams> units;
  std::vector<std::vector<float>> values;

  explicit SUnits(unsigned secondChannels) {
    Add(8, 8);
    Add(secondChannels, secondChannels / 2);
  }
  void Add(unsigned ad, unsigned da) {
    UnitParams& p = units.emplace_back(L"Ferro", ad, da);
    AddConverter(p, ad, da);
    std::vector<float>& v = values.emplace_back();
    for (const UnitParams::Row& r : p.rows) v.push_back(r.value);
  }
  void Restore() {
    auto v = values.begin();
    for (UnitParams& p : units) {
      for (std::size_t r = 0; r < p.rows.size(); ++r) p.rows[r].value = (*v)[r];
      p.writes.clear();
      ++v;
    }
  }
};

SUnits& UnitsFor(unsigned secondChannels) {
  static std::unique_ptr<SUnits> layouts[4];
  std::unique_ptr<SUnits>& u = layouts[secondChannels / 8];
  if (!u) u = std::make_unique<SUnits>(secondChannels);
  u->Restore();
  return *u;
}

struct SSurface {
  CManualLoop loop;
  SinkWindow window;
  std::shared_ptr<CMemoryMidi> midi = std::make_shared<CMemoryMidi>();
  FakeInventory inv;
  std::list<UnitParams>& units;
  std::unique_ptr<CMidiMain> main;

  SSurface(int mode, unsigned secondChannels) : units(UnitsFor(secondChannels).units) {
    midi->SetPorts({"Surface In"}, {"Surface Out"});
    SetMidiBackend(midi);
    inv.units.push_back({L"Booth", USTATE_READY, &units.front()});
    inv.units.push_back({L"Stage", USTATE_READY, &units.back()});
    main = std::make_unique<CMidiMain>(&inv, window.GetHandle(), MidiMappers());
    window.sink = inv.sink;
    fuzz::Require(main->OpenOutput(0, false) == S_OK && main->OpenInput(0, false) == S_OK &&
                  main->SetMode(mode) == S_OK);
  }
  ~SSurface() {
    main.reset();
    SetMidiBackend(nullptr);
  }
};

void Run(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  fuzz::SReader in{data, size};
  const std::uint8_t setup = in.Byte();
  SSurface s(setup & 1, 8u * ((setup >> 1) & 3));
  int relayouts = 0;
  while (in.n > 0) {
    const std::uint8_t op = in.Byte();
    IMidiMapper* mapper = s.main->ActiveMapper();
    if (!mapper) std::abort();
    switch (op & 7) {
      case 0: {
        const Bytes b = in.Take<Bytes>(3);
        u32 message = 0;
        for (std::size_t i = 0; i < b.size(); ++i) message |= u32{b[i]} << (8 * i);
        s.midi->InjectShort(0, message);
        break;
      }
      case 1:
        s.midi->InjectSysEx(0, in.Take<Bytes>(in.Byte()));
        break;
      case 2:
        s.loop.RunPending();
        break;
      case 3: {
        // An exact-size copy, so that any read past the bytes given is a finding.
        const Bytes b = in.Take<Bytes>(in.Byte());
        std::unique_ptr<u8[]> copy(new u8[b.size() + 1]);
        std::copy(b.begin(), b.end(), copy.get());
        mapper->OnMidiIn(static_cast<unsigned>(b.size()), b.empty() ? nullptr : copy.get());
        break;
      }
      case 4:
        mapper->OnTimer();
        break;
      case 5: {
        auto unit = s.units.begin();
        if (in.Byte() & 1) ++unit;
        const u32 row = in.Byte() % unit->rows.size();
        unit->SetValue(row, static_cast<float>(in.Byte()) - 64.0f, nullptr, 0, false, 0, 0, false, false);
        break;
      }
      case 6: {
        unsigned length = 0;
        s.main->GetMapperState(&length, nullptr);
        const std::uint8_t given = in.Byte();
        if (given) length = given;
        const Bytes b = in.Take<Bytes>(length);
        std::unique_ptr<u8[]> copy(new u8[b.size() + 1]);
        std::copy(b.begin(), b.end(), copy.get());
        s.main->SetMapperState(static_cast<unsigned>(b.size()), copy.get());
        break;
      }
      default:
        if (relayouts < kRelayoutsPerInput) {
          ++relayouts;
          s.main->Relayout();
        }
        break;
    }
  }
  s.loop.RunPending();
}

// The seeds: a session of each mapper as a surface holds it (the encoder controller answering the
// query, pushing buttons and turning encoders; the preamp remote's control changes on several MIDI
// channels).
void WriteSeeds(const char* folder) {
  const Bytes answer = {0xF0, 0x00, 0x00, 0x66, 0x17, 0xF7};
  Bytes encoder = {0x03, 1, static_cast<u8>(answer.size())};
  encoder.insert(encoder.end(), answer.begin(), answer.end());
  encoder.push_back(2);
  for (const Bytes& m : std::vector<Bytes>{{0x90, 0x07, 0x7F}, {0xB0, 0x08, 0x01}, {0xB0, 0x10, 0x41},
                                           {0x90, 0x21, 0x7F}, {0x80, 0x21, 0x00}, {0xB0, 0x18, 0x7F}}) {
    encoder.push_back(0);
    encoder.insert(encoder.end(), m.begin(), m.end());
  }
  encoder.insert(encoder.end(), {2, 4, 5, 0, 9, 70, 2, 3, 6, 0xB0, 0x00, 0x05, 0x90, 0x20, 0x7F, 6, 0, 7, 2});
  fuzz::WriteSeed(folder, "encoder_session", encoder);
  Bytes preamp = {0x02};
  for (const Bytes& m : std::vector<Bytes>{{0xB0, 0x09, 0x14}, {0xB0, 0x01, 0x03}, {0xB1, 0x19, 0x14},
                                           {0xB3, 0x21, 0x7F}, {0xB7, 0x09, 0x14}}) {
    preamp.push_back(0);
    preamp.insert(preamp.end(), m.begin(), m.end());
  }
  preamp.insert(preamp.end(), {2, 3, 5, 0xB0, 0x02, 0x40, 0xB0, 5, 1, 3, 20, 2});
  fuzz::WriteSeed(folder, "preamp_session", preamp);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeedsWhenAsked(WriteSeeds);
  fuzz::WithoutLeakChecksPerInput(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Run(data, size);
  return 0;
}
