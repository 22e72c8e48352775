#pragma once

#include "UnitInterpreter.h"

#include <array>

// The interpreter of the older serial converter: its 47 device parameters, their addresses and
// controller numbers, the raw block of addresses 18 .. 212, the byte codec of every parameter,
// the card kinds of the configuration message and the rules that decide, from the fitted cards,
// the version bytes and the unit's option records, which parameters and values exist.
class CFerroInterpret : public CUnitInterpreter {
 public:
  // Device parameter (descriptor row) ids.
  enum : u32 {
    kAdDdSource = 0,
    kAdInput = 1,
    kMicGain = 2,
    kDelay = 3,
    kPhantomPower = 4,
    kPhaseInversion = 5,
    kLowCut = 6,
    kAdMute = 7,
    kSampleRate = 8,
    kSampleRateMode = 9,
    kAudioMode = 10,
    kSyncInput = 11,
    kDigInSync = 12,
    kVideoSync = 13,
    kClockOutput = 14,
    kSampleRateAdapt = 15,
    kDither = 16,
    kLineLevel = 17,
    kDaSource = 18,
    kDaMute = 19,
    kTdifMode = 20,
    kMadiFrameRate = 21,
    kMadiFrameUsage = 22,
    kMadi1stOutCh = 23,
    kMadiEnableIns = 24,
    kMadi1stInCh = 25,
    kMadiRxMode = 26,
    kProToolsHdMode = 27,
    kFamilyId = 28,
    kModelNumber = 29,
    kSeriesNumber = 30,
    kRunNumber = 31,
    kUnitId = 32,
    kUnitName = 33,
    kAdDdSignal = 34,
    kAdDdOverload = 35,
    kDdCarrier = 36,
    kDaSignal = 37,
    kDaCarrier = 38,
    kDaUnlock = 39,
    kExternalSync = 40,
    kActSampleRate = 41,
    kMadiChCount = 42,
    kAdConfiguration = 43,
    kDaConfiguration = 44,
    kSampleRateSupport = 45,
    kPropertyEvent = 46,
  };

  // Card kinds of the configuration records.
  enum : u8 {
    kCardProcessor = 0,
    kCardFrontPanel = 1,
    kCardMonitor = 2,
    kCardAddd1 = 3,
    kCardAddd2 = 4,
    kCardAesEbu = 5,
    kCardSpdif = 6,
    kCardOptical = 7,
    kCardTdif = 8,
    kCardPhd = 9,
    kCardAes8 = 10,
    kCardProTools = 11,
    kCardDac1 = 12,
    kCardDac2 = 13,
    kCardSdif3 = 14,
    kCardMadi = 15,
    kCardKinds = 16,
  };

  // Option record kinds (message 0x09).
  enum : u8 {
    kOptionAdGroups = 0,
    kOptionDaGroups = 1,
    kOptionLimits = 2,
  };

  static constexpr u32 kRawLength = 195;
  static constexpr u32 kRawBase = 18;
  static constexpr u32 kTextLength = 12;

  CFerroInterpret();
  ~CFerroInterpret() override;

  bool CountChannels() override;
  bool AllocBuffers() override;
  bool SetConfiguration(const u8* version, const SCardRecord* cards, u32 count) override;
  bool BuildEntries() override;
  bool DecodeValue(u32 entry, const u8* bytes, float* value) override;
  tKvResult SendValue(u32 entry, float value, const std::wstring* text, bool send) override;

  // Name of a card kind ("Unknown" for kinds of 16 and above).
  static const char* CardName(u8 kind);

  // Facts of the configuration, as the rules read them.
  // The last card record of a kind, or null when no such card is fitted.
  const SCardRecord* LastCard(u8 kind) const;
  bool Fitted(u8 kind) const { return LastCard(kind) != nullptr; }
  // The processor version in hundredths (major x 100 + minor, minor at most 99); 0 without one.
  u32 ProcessorVersion() const;
  // The last option record of a kind, or null.
  const SCardRecord5* LastOption(u8 kind) const;
  u8 UnitVariant() const { return HasVersion() ? Version()[0] : 0; }

 private:
  // Channels a descriptor row of this channel code has.
  static u32 ChannelsOf(u32 code);

  std::array<u8, 16> m_sendBuffer{};
};
