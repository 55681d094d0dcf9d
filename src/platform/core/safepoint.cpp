#include "platform/core/safepoint.h"

#include <algorithm>

#include "platform/core/moment.h"
#include "platform/core/runtime.h"

namespace qz::platform {

StateWriter SafePointLog::keep(std::span<const std::uint8_t> waythere) {
  moment.clear();
  StateWriter w(moment);
  savemoment(w);
  way.assign(waythere.begin(),
             waythere.begin() + static_cast<std::ptrdiff_t>(std::min(waythere.size(), wayroom)));
  typedlog.clear();
  marknoted();
  return w;
}

void SafePointLog::note(std::uint32_t looks, std::uint64_t run, Micros t) {
  auto& kb = runtime().keyboard;
  const std::uint64_t n = kb.typed() - typedmark_;
  typedmark_ = kb.typed();
  for (std::uint64_t i = n; i-- > 0;) {
    const auto [code, extended] = kb.typedback(static_cast<std::size_t>(i));
    typedlog.push_back({looks, run, t, code, extended});
  }
  most_ = std::max(most_, typedlog.size());
}

void SafePointLog::marknoted() { typedmark_ = runtime().keyboard.typed(); }

bool SafePointLog::typeway() {
  if (wayed_ >= way.size()) return false;
  runtime().keyboard.type(way[wayed_++]);
  return true;
}

SafePointLog::Arrival SafePointLog::arrive(std::span<const std::uint8_t> waythere) const {
  if (wayed_ < way.size() || runtime().keyboard.waiting()) return Arrival::notyet;
  // The place the way led to names the same way, or the state named another place.
  return std::equal(waythere.begin(), waythere.end(), way.begin(), way.end()) ? Arrival::here
                                                                                 : Arrival::astray;
}

StateReader SafePointLog::putback() {
  StateReader r(moment);
  loadmoment(r);
  replayed_ = 0;
  marknoted();
  return r;
}

void SafePointLog::replay(std::uint32_t looks, std::uint64_t run, Micros t) {
  auto& kb = runtime().keyboard;
  while (const Typed* k = due()) {
    if (k->looks > looks || k->run > run || k->t > t) break;
    if (k->extended) kb.typeextended(k->code); else kb.type(k->code);
    ++replayed_;
  }
  marknoted();
}

void SafePointLog::write(StateWriter& w) const {
  w.u32(static_cast<std::uint32_t>(moment.size()));
  w.bytes(moment.data(), moment.size());
  w.u8(static_cast<std::uint8_t>(way.size()));
  for (std::size_t i = 0; i < wayroom; ++i) w.u8(i < way.size() ? way[i] : 0);
  const std::size_t logged = std::min(typedlog.size(), loggedroom);
  w.u16(static_cast<std::uint16_t>(logged));
  for (std::size_t i = 0; i < loggedroom; ++i) {
    const Typed k = i < logged ? typedlog[i] : Typed{0, 0, 0, 0, false};
    w.u32(k.looks);
    w.u64(k.run);
    w.i64(k.t);
    w.u8(k.code);
    w.u8(k.extended ? 1 : 0);
  }
}

void SafePointLog::read(StateReader& r, std::size_t mostmoment, std::uint64_t runs) {
  const std::size_t momentsize = r.u32();
  r.check(momentsize <= mostmoment);
  moment.clear();
  if (!r.bad()) {
    moment.resize(momentsize);
    r.bytes(moment.data(), momentsize);
  }
  const std::size_t ways = r.u8();
  r.check(ways <= wayroom);
  way.clear();
  for (std::size_t i = 0; i < wayroom; ++i) {
    const std::uint8_t k = r.u8();
    if (i < ways) way.push_back(k);
  }
  const std::size_t logged = r.u16();
  r.check(logged <= loggedroom);
  typedlog.clear();
  for (std::size_t i = 0; i < loggedroom; ++i) {
    Typed k{};
    k.looks = r.u32();
    k.run = r.u64();
    k.t = r.i64();
    k.code = r.u8();
    const std::uint8_t extended = r.u8();
    k.extended = extended == 1;
    if (i >= logged) continue;
    const Typed* before = typedlog.empty() ? nullptr : &typedlog.back();
    r.check(extended <= 1 && k.run <= runs &&
            (!before || (k.looks >= before->looks && k.run >= before->run && k.t >= before->t)));
    typedlog.push_back(k);
  }
  replayed_ = wayed_ = 0;
}

}  // namespace qz::platform
