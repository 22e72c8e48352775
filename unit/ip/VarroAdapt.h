#pragma once

#include "CommandCodec.h"
#include "IPpmCallback.h"
#include "Instruction.h"
#include "IpRowSource.h"
#include "IpUnitAdapt.h"
#include "LineArg.h"
#include "MeterStream.h"
#include "VarroReq.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CIpCom;
class IDataCallback;

// The adapter of every network unit, whatever its type: it holds the unit's rows (through its
// base), the command codec and the request engine, and is the receiving end of the unit's link.
// Every command line the host passes in is parsed here, alive requests of the unit are answered,
// and every other line with status 0 goes to the engine's reply dispatcher. The host's tick once a
// second watches whether the unit still answers.
class CVarroAdapt : public CIpUnitAdapt {
 public:
  // Ticks without an accepted line after which the unit counts as not responding.
  static constexpr u32 kSilentTickLimit = 5;
  // A partial line (a prefix without its carriage return) that grows beyond this many bytes is
  // dropped: no unit sends such lines, and the host's receive buffer must not grow without bound.
  static constexpr int kMaxPartialLine = 4096;
  // Lines are encoded into a buffer of this size.
  static constexpr int kMaxLineLength = 512;

  CVarroAdapt(std::wstring model, CIpCom* link, IUnitParCallback* store, IDataCallback* statusSink,
              const SIpRowSource& source = NetworkRowSource());
  ~CVarroAdapt() override;

  CVarroAdapt(const CVarroAdapt&) = delete;
  CVarroAdapt& operator=(const CVarroAdapt&) = delete;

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

  // Send hook of a write through the store: 11 without an engine, else the engine sends the row
  // and the write succeeds whatever the engine reports.
  tKvResult SendParam(u32 index) override;

  // Completes a record (lengths, kind: a notification when `notify`, else a request; no tag) and
  // sends it.
  HRESULT SendInstruction(SInstruction* record, bool notify);
  // Encodes the record as one line of at most kMaxLineLength bytes and sends it on the link;
  // 0 when the encoder wrote nothing.
  HRESULT EncodeAndSend(const SInstruction* record);

  // The row of the first catalogue parameter that carries `nameCode`, at `key`.
  bool FindRowByNameCode(u32 nameCode, u32 key, u32* index);
  // Stores a value the unit reported into the row of (name code, key): true when a changed value
  // was stored and announced. `text` (zero-terminated, 8-bit) is taken by string rows; `force`
  // stores into an inactive row, `always` announces an unchanged value.
  bool StoreValueByNameCode(u32 nameCode, u32 key, float value, const char* text, bool force, bool always);
  // The same for the row of (parameter id, key); the parameter must be one that carries a name code.
  bool StoreValueById(u32 paramId, u32 key, float value, const std::string_view* text, bool force,
                      bool always);
  // The same for a row found already (a row of a parameter that carries a name code).
  bool StoreValueAtRow(u32 row, float value, const std::string_view* text, bool force, bool always);

  // ---- Meter streams (IPpmCntl) ----
  // Subscribed channels are grouped into at most kMeterStreams streams of StreamCapacity() slots.
  // Each stream gets its id from the unit ("gppmid"), is then set up with its channel list and
  // enabled; datagrams are decoded for every receiver, and channels no receiver keeps are given
  // back, the stream deleted with its last channel.
  static constexpr u32 kMeterStreams = 8;
  static constexpr u32 kMeterReceivers = 16;
  static constexpr u32 kBankChannels = 2048;
  // Firmware from which every unit type takes the extended channel command.
  static constexpr u32 kExtendedChannelFirmware = 1050212;

  HRESULT SetMeterTarget(std::wstring address, int udpPort) override;
  HRESULT SubscribeMeter(bool secondBank, u32 channel) override;
  u32 RegisterPpmCallback(IPpmCallback* cb) override;
  bool UnregisterPpmCallback(u32 handle) override;

  // Asks the unit for the id of a stream unless that was done (E_ACCESSDENIED above stream 7).
  HRESULT RequestMeterStream(u32 stream);
  // The unit's answer to "gppmid": the id goes to a stream waiting for one, which is then set up.
  HRESULT OnMeterStreamId(u32 streamId);
  // Tells the unit the channel of a slot (slotNumber from 1; channel 0 frees the slot).
  HRESULT SetMeterStreamChannel(u32 stream, u32 slotNumber, u32 channel);
  // One meter datagram from the host.
  void OnMeterData(const u8* data, int length);

  const SMeterStream& MeterStream(u32 stream) const { return (*m_streams)[stream % kMeterStreams]; }
  void SetEncodingA(bool on) { m_encodingA = on; }

  // Whether the restart of a unit with this "SW Version" text must be refused: its CPU firmware
  // item is missing and its recovery firmware is older than 1.1.0.1.
  static bool RecoveryTooOldForRestart(const std::wstring* swVersion);

  // ---- State shared with the request engine ----
  u32 StatusFlags() const { return m_statusFlags; }
  void SetStatusFlags(u32 flags) { m_statusFlags = flags; }
  // Tells the host the current flags.
  void ReportStatus();
  u32 SilentTicks() const { return m_silentTicks; }
  void ResetSilentTicks() { m_silentTicks = 0; }
  CVarroReq* Engine() const { return m_engine.get(); }
  SCommandCodec& Codec() { return *m_codec; }
  u32 StreamCapacity() const { return m_streamCapacity; }
  void SetStreamCapacity(u32 capacity) { m_streamCapacity = capacity; }

  CIpCom* Link() const { return m_link; }
  IDataCallback* StatusSink() const { return m_statusSink; }

  // ---- Model configuration ----
  // After the handshake, and after every later change of the reported hardware: decides from the
  // unit type, the fitted boards and the firmware which rows exist, which list values may be
  // chosen, the ranges, texts and port types that differ from the catalogue, and the meter
  // stream settings.
  void BuildModelTables();
  // How often the model tables were built since the adapter was made.
  u32 ModelBuilds() const { return m_modelBuilds; }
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
  bool EncodingA() const { return m_encodingA; }

  // ---- Copies of the unit's state ----
  // Everything the unit's lines can change: the rows, the flags and silent ticks, the meter
  // settings the model derived, the meter streams and the engine's state. Restored into the
  // adapter it was taken from, a copy returns the unit to that moment without a handshake or a
  // model build; nothing is sent and no observer is told (see CopyRows).
  struct SStateCopy;
  void CopyState(SStateCopy* copy) const;
  // `textRows` as for RestoreRows. False (nothing changed) for a copy of another unit's rows.
  bool RestoreState(const SStateCopy& copy, const std::vector<u32>* textRows = nullptr);

 private:
  void SendAliveRequest();
  HRESULT SendMeterLine(bool notify, u16 code, std::initializer_list<SLineArg> args);
  // The unit stopped answering: its stream ids are gone, the channels stay for the next setup.
  void ForgetMeterStreamIds();
  void RequestUsedMeterStreams();

  CIpCom* m_link;
  IDataCallback* m_statusSink;
  std::unique_ptr<SCommandCodec> m_codec;
  u32 m_silentTicks = 0;
  u32 m_statusFlags = 0;
  u32 m_streamCapacity = 64;
  bool m_dataSeen = false;
  std::vector<char> m_line;  // the line being parsed: the parser writes into its input
  std::unique_ptr<CVarroReq> m_engine;
  bool m_encodingA = false;
  u32 m_modelBuilds = 0;

  std::wstring m_meterAddress;
  int m_meterPort = 0;
  std::unique_ptr<std::array<SMeterStream, kMeterStreams>> m_streams;
  std::array<IPpmCallback*, kMeterReceivers> m_ppmCallbacks{};
  // Decoding buffers: a datagram carries at most 255 slot indexes and 510 records.
  std::unique_ptr<std::array<SPpmValue, SMeterStream::kSlots>> m_ppmRecords;
  std::array<u8, 256> m_slotIndexes{};
};

struct CVarroAdapt::SStateCopy {
  SRowsCopy rows;
  u32 statusFlags = 0;
  u32 silentTicks = 0;
  u32 streamCapacity = 0;
  bool dataSeen = false;
  bool encodingA = false;
  std::wstring meterAddress;
  int meterPort = 0;
  std::array<SMeterStream, kMeterStreams> streams{};
  CVarroReq::SStateCopy engine;
};
