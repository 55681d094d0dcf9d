#include "platform/core/state.h"

#include <bit>
#include <cstring>

namespace qz::platform {

namespace {

// Little-endian words whatever the machine, in one load or store where the machine is.
constexpr bool little = std::endian::native == std::endian::little;

template <typename T>
T load(const std::uint8_t* p) {
  T v = 0;
  if constexpr (little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) v = static_cast<T>(v | T{p[i]} << (8 * i));
  }
  return v;
}

template <typename T>
void store(std::uint8_t* p, T v) {
  if constexpr (little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

std::uint64_t load64(const std::uint8_t* p) { return load<std::uint64_t>(p); }
std::uint32_t load32(const std::uint8_t* p) { return load<std::uint32_t>(p); }
void store64(std::uint8_t* p, std::uint64_t v) { store(p, v); }
void store32(std::uint8_t* p, std::uint32_t v) { store(p, v); }

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

std::uint64_t statecheck(std::span<const std::uint8_t> bytes) {
  // Four lanes, so that the multiplications of one word need not wait for the last.
  std::uint64_t lane[4] = {0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull, 0x94d049bb133111ebull,
                           0x2545f4914f6cdd1dull};
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 32) {
    for (int i = 0; i < 4; ++i) lane[i] = (lane[i] ^ load64(p + 8 * i)) * 0x100000001b3ull;
    p += 32;
    n -= 32;
  }
  std::uint64_t h = bytes.size();
  for (auto l : lane) h = mix(h ^ mix(l));
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return mix(h);
}

namespace {
constexpr std::size_t sealusedat = 12, sealcheckat = 16, sealcheckedfrom = 24;
}  // namespace

void writeseal(StateWriter& w, const char (&magic)[8], std::uint32_t format, const char* build) {
  w.bytes(magic, 8);
  w.u32(format);
  w.u32(0);  // the length in use, and the check, once known
  w.u64(0);
  char name[sealsize - sealcheckedfrom] = {};
  std::strncpy(name, build, sizeof name - 1);
  w.bytes(name, sizeof name);
}

void closeseal(std::span<std::uint8_t> state) {
  const std::size_t used = state.size();
  for (std::size_t i = 0; i < 4; ++i)
    state[sealusedat + i] = static_cast<std::uint8_t>(used >> (8 * i));
  const std::uint64_t check = statecheck(state.subspan(sealcheckedfrom));
  for (std::size_t i = 0; i < 8; ++i)
    state[sealcheckat + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

Seal readseal(std::span<const std::uint8_t> state, const char (&magic)[8]) {
  Seal s;
  if (state.size() < sealusedat || std::memcmp(state.data(), magic, 8) != 0) return s;
  StateReader r(state.subspan(8));
  s.format = r.u32();
  s.used = r.u32();
  const std::uint64_t check = r.u64();
  s.fits = !r.bad() && s.used >= sealcheckedfrom && s.used <= state.size();
  s.holds = s.fits && check == statecheck(state.subspan(sealcheckedfrom, s.used - sealcheckedfrom));
  return s;
}

void packnibbles(const std::uint8_t* px, std::size_t n, std::uint8_t* packed) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = load64(px + i) & 0x0f0f0f0f0f0f0f0full;
    w = (w | (w >> 4)) & 0x00ff00ff00ff00ffull;
    w = (w | (w >> 8)) & 0x0000ffff0000ffffull;
    w = (w | (w >> 16)) & 0x00000000ffffffffull;
    store32(packed + i / 2, static_cast<std::uint32_t>(w));
  }
  for (; i + 1 < n; i += 2)
    packed[i / 2] = static_cast<std::uint8_t>((px[i] & 15) | ((px[i + 1] & 15) << 4));
}

void unpacknibbles(const std::uint8_t* packed, std::size_t n, std::uint8_t* px) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w = load32(packed + i / 2);
    w = (w | (w << 16)) & 0x0000ffff0000ffffull;
    w = (w | (w << 8)) & 0x00ff00ff00ff00ffull;
    w = (w | (w << 4)) & 0x0f0f0f0f0f0f0f0full;
    store64(px + i, w);
  }
  for (; i + 1 < n; i += 2) {
    px[i] = packed[i / 2] & 15;
    px[i + 1] = packed[i / 2] >> 4;
  }
}

}  // namespace qz::platform
