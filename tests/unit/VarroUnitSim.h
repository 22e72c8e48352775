#pragma once

// The unit's side of the reads that follow a handshake: a network unit that answers the reads the
// host sends with the lines a unit sends for them, from the values it holds.
//
// The unit holds a value for every row the host expects after its model configuration (the rows
// of the host's rows-pending array: these are the rows the unit reports). It answers any
// well-formed read of rows it holds: a single read with the reply of its command; a list read of
// a list that carries values with the list reply; a list read of a list that carries none
// ("lgain", "lsumcross", "lcsumcross", "lcbiquad", "lbiquad", "lrtprintrg") with the bare list
// reply followed by the single reply of every element, which is how the values of those rows
// reach the host. It refuses, with an error status, a list read whose count exceeds what one
// reply of that list carries, one whose run leaves the block its address names, and one that
// names rows it does not hold. Which runs the host chooses is the host's affair. The values are
// chosen per row inside the row's range and differ from what the row held when the unit was made,
// so that a row the host never filled shows.

#include "CardKinds.h"
#include "VarroAdapt.h"
#include "VarroReq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace varro_script {

class CUnitSim {
 public:
  // Takes the rows the host expects now: build it once the host has asked for all values.
  explicit CUnitSim(CVarroAdapt& host) : m_a(host) {
    const CVarroReq* engine = host.Engine();
    for (u32 r = 0; r < host.RowCount(); ++r) {
      if (engine && engine->IsRowPending(r)) m_expected.push_back(r);
    }
    for (u32 r : m_expected) Choose(r);
    for (u32 r : m_expected) {
      SSingle s;
      if (!Single(r, &s)) {
        m_unreadable.push_back(Name(r));
        continue;
      }
      m_singles.emplace(s.address, s.reply);
      m_rowsOf[s.address].push_back(r);
    }
  }

  // Rows the host expects, in row order.
  const std::vector<u32>& Expected() const { return m_expected; }

  // The unit's answers: to each of `requests` in turn, then, told on its own, the single reply of
  // every expected row that no answer carried. Requests it does not know are kept in
  // Unanswered(), list reads it refused in Refused(), the values it told unasked in Volunteered()
  // (as the single reads that would have asked for them).
  std::vector<std::string> Answer(const std::vector<std::string>& requests) {
    std::vector<std::string> out;
    std::set<u32> covered;
    for (const std::string& line : requests) {
      const std::string address = AddressOf(line);
      if (const auto s = m_singles.find(address); s != m_singles.end()) {
        out.push_back(s->second);
        for (u32 r : m_rowsOf[address]) covered.insert(r);
        continue;
      }
      SList list;
      if (!ParseList(address, &list)) {
        m_unanswered.push_back(line);
        continue;
      }
      if (!ListReply(address, list, &out, &covered)) {
        m_refused.push_back(line);
        const size_t comma = address.find(',');
        out.push_back(":" + address.substr(0, comma) + ",1" +
                      (comma == std::string::npos ? std::string() : address.substr(comma)) + "\r");
      }
    }
    for (u32 r : m_expected) {
      if (covered.count(r)) continue;
      SSingle s;
      if (!Single(r, &s)) continue;
      out.push_back(s.reply);
      for (u32 c : m_rowsOf[s.address]) covered.insert(c);
      m_volunteered.push_back((s.address[0] == 's' ? "&" : "?") + s.address + "\r");
    }
    return out;
  }
  // Everything the unit tells of its values when nobody asks.
  std::vector<std::string> AnswerAll() { return Answer({}); }

  const std::vector<std::string>& Refused() const { return m_refused; }
  const std::vector<std::string>& Unanswered() const { return m_unanswered; }
  const std::vector<std::string>& Volunteered() const { return m_volunteered; }

  // The value the unit holds in a row, as the host is to store it.
  float Value(u32 row) const {
    const auto v = m_values.find(row);
    return v == m_values.end() ? 0.0f : v->second;
  }
  std::string Text(u32 row) const {
    const auto t = m_texts.find(row);
    return t == m_texts.end() ? std::string() : t->second;
  }

  // Expected rows whose stored value or text is not the unit's, as "id/key" (empty when all are).
  std::vector<std::string> Mismatches() const {
    std::vector<std::string> bad;
    for (u32 r : m_expected) {
      bool same;
      if (const std::wstring* t = m_a.StoredText(r)) {
        const std::string want = Text(r);
        same = *t == std::wstring(want.begin(), want.end());
      } else {
        same = m_a.StoredValue(r) == Value(r);
      }
      if (!same) bad.push_back(Name(r));
    }
    return bad;
  }

  std::string Name(u32 row) const {
    char s[40];
    std::snprintf(s, sizeof s, "%x/%u", m_a.RowParamId(row), m_a.RowKey(row));
    return s;
  }

 private:
  // ---- Values ----

  void Choose(u32 row) {
    if (m_a.StoredText(row)) {
      // Short enough for every text field of the protocol (the narrowest holds six characters).
      std::string t = "r";
      for (u32 n = row; n; n /= 36) t += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
      const std::wstring* old = m_a.StoredText(row);
      if (*old == std::wstring(t.begin(), t.end())) t += "x";
      m_texts[row] = t;
      return;
    }
    const u32 id = m_a.RowParamId(row);
    const CIpUnitAdapt::SRowRange range = m_a.RowRange(row);
    long lo = static_cast<long>(std::ceil(range.min));
    long hi = static_cast<long>(std::floor(range.max));
    switch (id) {
      case 0x10010:  // Mic Gain: below the lowest soft maximum a sample rate gives, so never clamped
        hi = std::min(hi, 40L);
        break;
      case 0x80038:  // MADI Frame Rate: the reply carries it as a flag
        lo = std::max(lo, 0L);
        hi = std::min(hi, 1L);
        break;
      case 0x800e0:  // status letters: 0 .. 3
      case 0x80073:
      case 0x80081:
      case 0x80102:
      case 0x8010c:
        lo = std::max(lo, 0L);
        hi = std::min(hi, 3L);
        break;
      case 0x20001a:  // colours are packed bytes
      case 0x20001b:
        m_values[row] = static_cast<float>(((row % 200) << 16) | ((row % 7) << 8) | 0x40);
        return;
      default:
        break;
    }
    if (id == 0x80000 || id == 0x80098 || id == 0x800e1 || id == 0x80075 || id == 0x80082)
      lo = std::max(lo, 0L);
    hi = std::max(lo, std::min(hi, lo + 999));
    long v = lo + static_cast<long>((row * 2654435761u) >> 8) % (hi - lo + 1);
    if (static_cast<float>(v) == m_a.StoredValue(row) && hi > lo) v = v == hi ? lo : v + 1;
    m_values[row] = static_cast<float>(v);
  }

  float V(u32 id, u32 key) const { return Value(m_a.LocateRow(id, key)); }
  std::string Tx(u32 id, u32 key) const { return "'" + Text(m_a.LocateRow(id, key)) + "'"; }

  static std::string I(long v) { return std::to_string(v); }
  static std::string I(float v) { return std::to_string(std::lround(v)); }
  // A fixed-point field with two decimals.
  static std::string Fx(float v) {
    const long h = std::lround(std::fabs(v) * 100.0f);
    char s[32];
    std::snprintf(s, sizeof s, "%s%ld.%02ld", v < 0 ? "-" : "", h / 100, h % 100);
    return s;
  }
  // The wire form of a rate list value (the reply's rate code).
  static std::string Rate(float s) {
    const long v = std::lround(s);
    return I(v == 8 ? 7L : v == 9 ? 8L : v == 6 ? 9L : v == 7 ? 10L : v + 1);
  }
  static std::string Letters(float s) {
    static const char* const letters[] = {"x", "a", "S", "E"};
    const long v = std::lround(s);
    return letters[v >= 0 && v <= 3 ? v : 0];
  }

  bool Selva() const { return m_a.Model() == L"Selva"; }
  bool Dsp() const { return Selva() || m_a.Family() == tUnitFamily::SecondGen; }
  // The part number of the board in the slot of an 8-channel key, "" when there is none.
  std::wstring SlotPart(u32 k) const {
    const u32 r = m_a.LocateRow(0x1000058, k / 8 + 7);
    const std::wstring* t = r < m_a.RowCount() ? m_a.StoredText(r) : nullptr;
    return t && t->size() >= 7 ? t->substr(0, 7) : std::wstring();
  }

  // ---- Single reads ----

  struct SSingle {
    std::string address;  // "name,arg,..." as the request carries it
    std::string reply;
  };

  static SSingle Make(const std::string& address, const std::vector<std::string>& values) {
    const size_t comma = address.find(',');
    std::string reply = ":" + address.substr(0, comma) + ",0";
    if (comma != std::string::npos) reply += address.substr(comma);
    for (const std::string& v : values) reply += "," + v;
    return {address, reply + "\r"};
  }

  // The single read of a row and the unit's reply to it (with the values of every row it
  // carries); false when the row has no single read.
  bool Single(u32 row, SSingle* out) const {
    const u32 id = m_a.RowParamId(row);
    const u32 k = m_a.RowKey(row);
    const long kl = static_cast<long>(k);
    const std::string K1 = I(kl + 1);
    const std::string S8 = I(kl / 8 + 1) + "," + I(kl % 8 + 1);
    const std::string S2 = I(kl / 2 + 1) + "," + I(kl % 2 + 1);
    const std::string S8b = I(kl / 8 + 1) + "," + (k & 4 ? "2" : "1") + "," + I(static_cast<long>(k & 3) + 1);
    const std::string C2 = I((kl - 3) / 2 + 1) + "," + (k % 2 ? "1" : "2");
    const bool selva = Selva();
    const std::string local = "'localhost'";
    auto v = [&](u32 i) { return I(V(i, k)); };
    auto set = [&](const std::string& address, const std::vector<std::string>& values) {
      *out = Make(address, values);
      return true;
    };

    switch (id) {
      // ---- AD channels ----
      case 0x10008:
        return selva ? set("gltadinpmode," + K1, {I(V(id, k) - 1)}) : set("gadinpmode," + S8, {v(id)});
      case 0x10009:
        return set("gltmiclink", {v(id)});
      case 0x10010:
        return set(selva ? "gltadmiclevel," + K1 : "gadmiclevel," + S8, {Fx(3.0f - V(id, k))});
      case 0x10011:
        return selva ? set("gltadinstlevel," + K1, {Fx(-3.0f - V(id, k))})
                     : set("gadinstlevel," + S8, {Fx(3.0f - V(id, k))});
      case 0x10020:
        return set(selva ? "gltadphanpow," + K1 : "gadphanpow," + S8, {v(id)});
      case 0x10028:
        return set(selva ? "gltadphase," + K1 : "gadphase," + S8, {v(id)});
      case 0x10038:
        return set(selva ? "gltadmute," + K1 : "gadmute," + S8, {v(id)});
      case 0x10048:
        return set(selva ? "gltadlinelevel," + K1 : "gadlinelevel," + S8, {Fx(V(id, k))});
      case 0x10050:
        return set("gadsigdet," + S8, {v(id)});
      case 0x10058:
        return set("gadovldet," + S8, {v(id)});
      case 0x10070:
        return set("gadbrdtype," + K1, {v(id)});
      case 0x10078:
        return set("gadgrp," + S8, {v(id)});

      // ---- DA channels ----
      case 0x20008:
      case 0x20010: {
        const bool level = id == 0x20008;
        const std::string value = level ? Fx(V(id, k)) : v(id);
        if (selva) {
          if (k == 0) return set(level ? "gmondaoutlevel" : "gmondamute", {value});
          if (k <= 16) return set((level ? "gltdaoutlevel," : "gltdamute,") + I(kl), {value});
          if (k <= 18) return set((level ? "ghpdaoutlevel," : "ghpdamute,") + I(kl - 16), {value});
          return false;
        }
        const std::wstring part = SlotPart(k);
        long c = kl % 8;
        std::string name = level ? "gdaoutlevel" : "gdamute";
        if (!part.empty() && CardKindOfPartNumber(part) == tCardKind::AnalogBaseBoard && c >= 4) {
          c -= 4;
          name = level ? "gchpdaoutlevel" : "gchpdamute";
        } else if (!part.empty() && CardKindOfPartNumber(part) == tCardKind::AesHpBaseBoard) {
          name = level ? "gchpdaoutlevel" : "gchpdamute";
        }
        return set(name + "," + I(kl / 8 + 1) + "," + I(c + 1), {value});
      }
      case 0x20009:
        return set("gltdagain", {v(id)});
      case 0x20012: {
        if (selva) return set("ghpdafilt," + I(kl - 16), {v(id)});
        const std::wstring part = SlotPart(k);
        const bool analog = !part.empty() && CardKindOfPartNumber(part) == tCardKind::AnalogBaseBoard;
        return set("gchpdafilt," + I(kl / 8 + 1) + "," + I(kl % 8 + 1 - (analog ? 4 : 0)), {v(id)});
      }
      case 0x20018:
        return set("gdadsdfilter," + K1, {v(id)});
      case 0x20020:
        return set("gdasigdet," + S8, {v(id)});
      case 0x20028:
        return set("gdaovldet," + S8, {v(id)});
      case 0x20030:
        return set(selva ? "gltdacardet," + K1 : "gdacardet," + S8, {v(id)});

      // ---- SDI ----
      case 0x30000:
        return set("gembena," + S2, {v(id)});
      case 0x30008:
        return set("gtxsrcrate," + S2, {v(id)});
      case 0x30010:
        return set("gembmode," + S8b, {v(id)});
      case 0x30018:
        return set("grxsrcena," + S8b, {v(id)});
      case 0x30039:
        return set("gsdirxaudrate," + S8b, {v(id)});
      case 0x30020:
      case 0x30028:
      case 0x30030:
        return set("gsdirxstat," + S2, {v(0x30020), v(0x30028), v(0x30030)});
      case 0x30038: {
        const u32 base = k & ~3u;
        std::vector<std::string> values{"1"};
        for (u32 i = 0; i < 4; ++i) values.push_back(I(V(id, base + i)));
        return set("gsdirxaudstat," + I(static_cast<long>(k / 32) + 1) + "," + (k & 0x10 ? "2" : "1") + "," +
                       I(static_cast<long>((k >> 2) & 3) + 1),
                   values);
      }

      // ---- Clock, sync and interfaces ----
      case 0x80000:
        return set("ggenrate", {Rate(V(id, k))});
      case 0x80010:
        return set("gwclkout", {v(id)});
      case 0x80018:
        return set("gsyncterm", {v(id)});
      case 0x80020:
        return set("gsyncprio," + K1, {v(id)});
      case 0x80028:
        return set("grateadptsrc", {I(V(id, k) + 1)});
      case 0x80038:
      case 0x80040:
      case 0x80068: {
        const std::string s = I(V(0x80068, k)), r = V(0x80038, k) == 1.0f ? "0" : "1", u = I(V(0x80040, k));
        return k <= 2 ? set("gmadioutmode," + K1, {s, r, u}) : set("gcmadioutmode," + C2, {s, r, u});
      }
      case 0x80060:
        return set(k <= 2 ? "gmadiinmode," + K1 : "gcmadiinmode," + C2, {v(id)});
      case 0x80069:
        return set(k <= 2 ? "gmadidsdmode," + K1 : "gcmadidsdmode," + C2, {v(id)});
      case 0x8006a:
        return set(k <= 2 ? "gmadiinchan," + K1 : "gcifinchan," + C2, {v(id)});
      case 0x8006b:
        return k >= 3 && set("gcmadirxsrcena," + C2, {v(id)});
      case 0x8006c:
      case 0x8006d:
        return k >= 3 && set("gcmaditxsrcmode," + C2, {v(0x8006c), I(V(0x8006d, k) + 1)});
      case 0x80070:
        return set(k >= 2 ? "gcifmode," + I(kl - 1) : "goptmode," + K1, {v(id)});
      case 0x80071:
      case 0x80072:
        return k != 0 ? set("gcifred," + I(kl), {v(0x80071), v(0x80072)})
                      : set("goptred", {v(0x80071), v(0x80072)});
      case 0x80073:
        return set("gcifstatus," + S2, {Letters(V(id, k))});
      case 0x80074:
        return set(k >= 2 ? "gcifinact," + I(kl / 2) + "," + I(kl % 2 + 1) : "goptinact," + K1, {v(id)});
      case 0x80075:
        return set("gcifrate," + S2, {Rate(V(id, k))});
      case 0x80076:
        return set("goptfastmode", {v(id)});
      case 0x80078:
      case 0x80080: {
        const u32 i = id == 0x80078 ? k : k / 2;
        const std::vector<std::string> values{I(V(0x80078, i)), I(V(0x80080, 2 * i)),
                                              I(V(0x80080, 2 * i + 1))};
        return i != 0 ? set("gcphdmode," + I(static_cast<long>(i)), values) : set("gphdmode", values);
      }
      case 0x80081:
        return set("gdlcifstatus," + S2, {Letters(V(id, k))});
      case 0x80082:
        return set("gdlcifrate," + S2, {Rate(V(id, k))});
      case 0x80090:
        return set("gsyncstat", {"0", v(id)});
      case 0x80098:
        return set("gactrate", {Rate(V(id, k))});
      case 0x800a8:
      case 0x800b0:
      case 0x800b8:
      case 0x800c0:
      case 0x800c8:
      case 0x800c9: {
        std::vector<std::string> values{v(0x800a8), Tx(0x800b0, k), Tx(0x800b8, k), Tx(0x800c0, k)};
        if (k != 0) values.push_back(Tx(0x800c8, k));
        values.push_back(Tx(0x800c9, k));
        if (k == 0) return set("gip", values);
        if (k == 1) return set("gbkip", values);
        if (k == 2) return set("gbksecip", values);
        return set((k % 2 ? "gcdntip," : "gcdntsecip,") + I((kl - 3) / 2 + 1), values);
      }
      case 0x800d0:
        return k != 0 ? set("gcdntname," + I(kl), {Tx(id, k)}) : set("gbkname", {Tx(id, k)});
      case 0x800d1:
        return set(k != 0 ? "gcsrenaip," + I(kl) : "gsrenaip", {v(id)});
      case 0x800d2:
        return set(k != 0 ? "gcswmodeip," + I(kl) : "gswmodeip", {v(id)});
      case 0x800d3:
      case 0x800d4:
      case 0x800d5:
      case 0x800d6: {
        const char* own = id == 0x800d3   ? "latencyip"
                          : id == 0x800d4 ? "frameip"
                          : id == 0x800d5 ? "maxlatencyip"
                                          : "prefmastip";
        if (k != 0) return set(std::string("gc") + own + "," + I(kl), {v(id)});
        if (Dsp()) return set(std::string("gd") + own, {v(id)});
        return set(std::string("g") + own + "," + local, {v(id)});
      }
      case 0x800d7:
        return set(k != 0 ? "gcdntlock," + I(kl) : "gbklock", {v(id)});
      case 0x800d8:
        return set("gsystemdelay", {v(id)});
      case 0x800e0:
        return set("gmaininpstatus," + K1, {Letters(V(id, k))});
      case 0x800e1:
        return set("gmaininprate," + K1, {Rate(V(id, k))});
      case 0x800e8:
        return set("gpsustatus," + K1, {v(id)});
      case 0x800f0:
        return set("gfanstatus," + K1, {v(id)});
      case 0x80100:
        return set("gaeschstat", {v(id)});
      case 0x80101:
        return set("gaesrxsrcena," + S8, {v(id)});
      case 0x80102:
        return set("gaesinpstatus," + S8, {Letters(V(id, k))});
      case 0x80103:
        return set("gaesinprate," + S8, {I(V(id, k) + 1)});
      case 0x80108:
      case 0x80109:
      case 0x8010a: {
        const std::vector<std::string> values{v(0x80108), v(0x80109), v(0x8010a)};
        return k != 0 ? set("gcdntdomain," + I(kl), values) : set("gbkdomain", values);
      }
      case 0x8010b:
        return k != 0 && set("gcsrcenaip," + I(kl), {v(id)});
      case 0x8010c:
        return set("gdcifstatus," + K1, {Letters(V(id, k))});
      case 0x8010d:
        return set("gdcifrate," + K1, {I(V(id, k) + 1)});
      case 0x8010e:
        return set("gdcifchan," + K1, {v(id)});
      case 0x80110:
        return set("gpciechan", {v(id)});
      case 0x80118:
      case 0x80119:
      case 0x8011a:
      case 0x8011b: {
        const std::vector<std::string> values{v(0x80118), v(0x80119), v(0x8011a), v(0x8011b)};
        if (k != 0) return set("gcrtcapsip," + I(kl), values);
        if (Dsp()) return set("gdrtcapsip", values);
        return set("grtcapsip," + local, values);
      }
      case 0x80120:
        return set("gadatinmode," + K1, {v(id)});
      case 0x80121:
        return set("gadatoutmode," + K1, {v(id)});
      case 0x80122:
        return set("gcuradatinmode," + K1, {v(id)});
      case 0x80128:
      case 0x80129:
      case 0x8012a:
      case 0x8012b:
      case 0x8012c:
      case 0x8012d:
        return set("gzellinkcon," + K1,
                   {Tx(0x80128, k), v(0x80129), Tx(0x8012a, k), Tx(0x8012b, k), v(0x8012c), Tx(0x8012d, k)});
      case 0x80130:
        return set("gsinefreq", {v(id)});
      case 0x80131:
        return set("gsinelev", {Fx(V(id, k))});

      // ---- Routing and processing ----
      case 0x180010:
        return set("gcross," + K1, {v(id)});
      case 0x180028:
      case 0x180030:
        return set(std::string("glabel,") + (id == 0x180030 ? "1," : "0,") + K1, {Tx(id, k)});
      case 0x180038:
        if (selva) return set("giflabel," + K1, {Tx(id, k)});
        if ((k <= 1 && m_a.Model() != L"Ralda" && m_a.Model() != L"Raldyn") || (k >= 19 && k <= 24))
          return set("giflabel," + I(k <= 1 ? kl + 1 : kl - 16), {Tx(id, k)});
        if (k >= 2 && k <= 18)
          return set("gdlciflabel," + I(((kl - 2) >> 1) + 1) + "," + I((kl & 1) + 1), {Tx(id, k)});
        if (k >= 25 && k <= 57)
          return set("gciflabel," + I(((kl - 25) >> 2) + 1) + "," + I(((kl - 1) & 3) + 1), {Tx(id, k)});
        if (k >= 58 && k <= 74)
          return set("gsdiiflabel," + I(((kl - 58) >> 1) + 1) + "," + I((kl & 1) + 1), {Tx(id, k)});
        return false;
      case 0x190000:
      case 0x190008:
      case 0x190010:
      case 0x190018:
      case 0x190020:
      case 0x190028: {
        const u32 base = id < 0x190018 ? 0x190000 : 0x190018;
        return set(std::string("ggain,") + (base == 0x190000 ? "0," : "1,") + K1,
                   {Fx(V(base, k)), v(base + 0x10), v(base + 0x8)});
      }
      case 0x190030:
      case 0x190038:
      case 0x190040:
      case 0x190048:
      case 0x190050:
        return set("gsumcross," + K1,
                   {v(0x190030), v(0x190038), Fx(V(0x190040, k)), v(0x190050), v(0x190048)});
      case 0x190058:
        return set("gccross," + I(kl / 2048 + 1) + "," + I((kl & 0x7ff) + 1), {v(id)});
      case 0x190089:
        if (selva) return set("gbiquad," + I((kl & 0x3ff) + 1) + ",6", {Tx(id, k)});
        if (Dsp() && k >= 8192 && k < 9216) return set("gbiquad," + I((kl & 0x3ff) + 1) + ",8", {Tx(id, k)});
        return set("gcbiquad," + I(kl / 1024 + 1) + "," + I((kl & 0x3ff) + 1) + ",8", {Tx(id, k)});
      case 0x19008a:
        if (OwnDelay(k)) return set("gdelay," + I((kl & 0x7f) + 1), {I(V(id, k) * 1000.0f)});
        return set("gcdelay," + I(kl / 128 + 1) + "," + I((kl & 0x7f) + 1), {I(V(id, k) * 1000.0f)});
      case 0x190090:
      case 0x190098:
      case 0x1900a0:
      case 0x1900a8:
      case 0x1900b0:
        return set("gcsumcross," + I(kl / 256 + 1) + "," + I((kl & 0xff) + 1),
                   {v(0x190090), v(0x190098), Fx(V(0x1900a0, k)), v(0x1900b0), v(0x1900a8)});

      // ---- Front panel ----
      case 0x200000:
      case 0x200008:
        return set("gkeymode," + K1, {I(V(0x200000, k) + 1), v(0x200008)});
      case 0x200010:
        return set("gkeystate," + K1, {v(id)});
      case 0x200018:
        return set("gledstate," + K1, {v(id)});
      case 0x200019:
        return set("gledint", {I(V(id, k) + 1)});
      case 0x20001a:
      case 0x20001b: {
        const long c = std::lround(V(id, k));
        return set((id == 0x20001a ? "gledcol," : "gswledcol,") + K1,
                   {I((c >> 16) & 0xff), I((c >> 8) & 0xff), I(c & 0xff)});
      }
      case 0x200020:
        return set("gringledstate," + K1, {v(id)});
      case 0x200028:
        return set("grotcount", {v(id)});
      case 0x200030: {
        const long c = std::lround(V(id, k));
        return set("gfpppmch," + K1, {c > 2048 ? "1" : "0", I(c > 2048 ? c - 2048 : c)});
      }

      // ---- Presets ----
      case 0x210000:
        return set("grtpreena," + K1, {v(id)});
      case 0x210001:
        return set("grtpresort," + K1, {v(id)});
      case 0x210008:
        return set("grtprename," + K1, {Tx(id, k)});
      case 0x210010:
        return set("grtpreoutch," + I(kl / 256 + 1) + "," + I((kl & 0xff) + 1), {v(id)});
      case 0x210018:
        return set("grtpreinname," + I(kl / 4 + 1) + "," + I((kl & 3) + 1), {Tx(id, k)});
      case 0x210020:
        return set("grtpreinch," + I(kl / 1024 + 1) + "," + I(((kl >> 8) & 3) + 1) + "," + I((kl & 0xff) + 1),
                   {v(id)});
      case 0x210028:
        return set("grtpreactin," + K1, {v(id)});
      case 0x210030:
        return set("grtpretrgprio," + I(kl / 4 + 1) + "," + I((kl & 3) + 1), {v(id)});
      case 0x210038:
      case 0x210040:
      case 0x210048:
        return set("grtprintrg," + I(kl / 16 + 1) + "," + I(((kl >> 2) & 3) + 1) + "," + I((kl & 3) + 1),
                   {I(V(0x210038, k) + 1), v(0x210040), v(0x210048)});
      case 0x210050:
        return set("grtprintrgst," + I(kl / 16 + 1) + "," + I(((kl >> 2) & 3) + 1) + "," + I((kl & 3) + 1),
                   {v(id)});
      case 0x210058:
        return set("grtpreactinst," + K1, {v(id)});

      // ---- Identity ----
      case 0x1000000:
      case 0x1000008:
      case 0x1000020:
        return set("gdevinfo", {Tx(0x1000000, 0), v(0x1000008), Tx(0x1000020, 0)});
      case 0x1000088:
        return set("gmaster", {v(id)});
      case 0x1000089:
        return set("gremote", {v(id)});
      default:
        return false;
    }
  }

  // Eq Delay rows of the unit's own processing rather than of a card.
  bool OwnDelay(u32 k) const { return Selva() || (Dsp() && k >= 1024 && k < 1152); }

  // ---- List reads ----

  // A list read as the unit understands it: the rows of one parameter from a first key on.
  struct SList {
    u32 id = 0;
    u32 first = 0;
    u32 count = 0;
    u32 blockEnd = ~0u;  // the run must end within the block its address names
    u32 capacity = 0;    // values one reply carries; 0: the elements come as single replies
    bool texts = false;
    bool delays = false;  // carried in microseconds
  };

  // The request's name and its numbers; false when it is no list read the unit knows.
  static bool ParseList(const std::string& address, SList* l) {
    std::vector<long> n;
    std::string name;
    size_t start = 0;
    for (;;) {
      const size_t comma = address.find(',', start);
      const std::string token = address.substr(start, comma == std::string::npos ? comma : comma - start);
      if (name.empty()) {
        name = token;
      } else {
        if (token.empty() || token.size() > 7 || token.find_first_not_of("0123456789") != std::string::npos)
          return false;
        n.push_back(std::stol(token));
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (name.empty() || name[0] != 'l' || n.empty()) return false;
    auto key = [](long v) { return static_cast<u32>(v); };
    auto is = [&](const char* want, size_t args) { return name == want && n.size() == args; };
    // Every number of the address counts from 1, but the side of "llabel" and "lgain".
    const bool sided = name == "llabel" || name == "lgain";
    for (size_t i = sided ? 1 : 0; i < n.size(); ++i)
      if (n[i] < 1) return false;
    const u32 count = key(n.back());
    u32 block = ~0u;
    auto card = [&](long c, u32 size) {
      block = key(c) * size;
      return true;
    };
    if (is("lcross", 2)) {
      *l = {0x180010, key(n[0] - 1), count, ~0u, 128};
    } else if (is("llabel", 3) && n[0] <= 1) {
      *l = {n[0] == 0 ? 0x180028u : 0x180030u, key(n[1] - 1), count, ~0u, 32, true};
    } else if (is("lgain", 3) && n[0] <= 1) {
      *l = {n[0] == 0 ? 0x190000u : 0x190018u, key(n[1] - 1), count, 2048, 0};
    } else if (is("lsumcross", 2)) {
      *l = {0x190030, key(n[0] - 1), count, ~0u, 0};
    } else if (is("lccross", 3) && card(n[0], 2048)) {
      *l = {0x190058, key(2048 * (n[0] - 1) + n[1] - 1), count, block, 128};
    } else if (is("lcsumcross", 3) && card(n[0], 256)) {
      *l = {0x190090, key(256 * (n[0] - 1) + n[1] - 1), count, block, 0};
    } else if (is("lcbiquad", 4) && card(n[0], 1024)) {
      *l = {0x190089, key(1024 * (n[0] - 1) + n[2] - 1), count, block, 0};
    } else if (is("lbiquad", 3)) {
      *l = {0x190089, key(8192 + n[1] - 1), count, 8192 + 1024, 0};
    } else if (is("lcdelay", 3) && card(n[0], 128)) {
      *l = {0x19008a, key(128 * (n[0] - 1) + n[1] - 1), count, block, 128, false, true};
    } else if (is("ldelay", 2)) {
      *l = {0x19008a, key(1024 + n[0] - 1), count, 1024 + 128, 128, false, true};
    } else if (is("lrtpreena", 2) || is("lrtpresort", 2) || is("lrtpreactin", 2) || is("lrtpreactinst", 2)) {
      const u32 id = name == "lrtpreena"     ? 0x210000
                     : name == "lrtpresort"  ? 0x210001
                     : name == "lrtpreactin" ? 0x210028
                                             : 0x210058;
      *l = {id, key(n[0] - 1), count, ~0u, 128};
    } else if (is("lrtprename", 2)) {
      *l = {0x210008, key(n[0] - 1), count, ~0u, 32, true};
    } else if (is("lrtpreoutch", 3) && card(n[0], 256)) {
      *l = {0x210010, key(256 * (n[0] - 1) + n[1] - 1), count, block, 128};
    } else if (is("lrtpreinch", 4) && n[0] >= 1 && n[1] >= 1) {
      const u32 group = key(1024 * (n[0] - 1) + 256 * (n[1] - 1));
      *l = {0x210020, group + key(n[2] - 1), count, group + 256, 128};
    } else if (is("lrtpreinname", 3)) {
      *l = {0x210018, key(4 * (n[0] - 1) + n[1] - 1), count, ~0u, 32, true};
    } else if (is("lrtpretrgprio", 3)) {
      *l = {0x210030, key(4 * (n[0] - 1) + n[1] - 1), count, ~0u, 128};
    } else if (is("lrtprintrg", 4)) {
      *l = {0x210038, key(16 * (n[0] - 1) + 4 * (n[1] - 1) + n[2] - 1), count, ~0u, 0};
    } else if (is("lrtprintrgst", 4)) {
      *l = {0x210050, key(16 * (n[0] - 1) + 4 * (n[1] - 1) + n[2] - 1), count, ~0u, 128};
    } else {
      return false;
    }
    return true;
  }

  // The unit's answer to a list read: the list reply with its values, or, for a list that carries
  // none, the bare list reply and the single reply of every element. False when the unit refuses
  // the read (nothing is added then).
  bool ListReply(const std::string& address, const SList& l, std::vector<std::string>* out,
                 std::set<u32>* covered) const {
    if (l.capacity && l.count > l.capacity) return false;
    if (l.first >= l.blockEnd || l.count > l.blockEnd - l.first) return false;
    std::vector<u32> rows;
    for (u32 i = 0; i < l.count; ++i) {
      const u32 row = m_a.LocateRow(l.id, l.first + i);
      if (row >= m_a.RowCount() || !Holds(row)) return false;
      rows.push_back(row);
    }
    std::string line = ":" + address.substr(0, address.find(',')) + ",0" + address.substr(address.find(','));
    if (!l.capacity) {
      out->push_back(line + "\r");
      for (u32 row : rows) {
        SSingle s;
        if (!Single(row, &s)) continue;
        out->push_back(s.reply);
        if (const auto c = m_rowsOf.find(s.address); c != m_rowsOf.end())
          covered->insert(c->second.begin(), c->second.end());
      }
      return true;
    }
    for (u32 row : rows) {
      if (l.texts)
        line += ",'" + Text(row) + "'";
      else if (l.delays)
        line += "," + I(Value(row) * 1000.0f);
      else
        line += "," + I(Value(row));
      covered->insert(row);
    }
    out->push_back(line + "\r");
    return true;
  }

  bool Holds(u32 row) const { return m_values.count(row) || m_texts.count(row); }

  static std::string AddressOf(const std::string& line) {
    std::string a = line;
    if (!a.empty() && a.back() == '\r') a.pop_back();
    if (!a.empty() && (a[0] == '?' || a[0] == '&')) a.erase(0, 1);
    return a;
  }

 public:
  // Expected rows that have no read at all (a row the host waits for in vain).
  const std::vector<std::string>& Unreadable() const { return m_unreadable; }

 private:
  CVarroAdapt& m_a;
  std::vector<u32> m_expected;
  std::unordered_map<u32, float> m_values;
  std::unordered_map<u32, std::string> m_texts;
  std::map<std::string, std::string> m_singles;
  std::map<std::string, std::vector<u32>> m_rowsOf;  // the rows a single reply carries
  std::vector<std::string> m_unanswered;
  std::vector<std::string> m_refused;
  std::vector<std::string> m_volunteered;
  std::vector<std::string> m_unreadable;
};

}  // namespace varro_script
