// Saved states, written and read in a fixed layout: every number little-endian whatever the
// machine, every field at the same place in every state of a format. Each service writes its
// own part beside its code (Keyboard::save, savescreen, ...); a backend only strings them
// together. The reader never reads past its end: a state cut short reads as zeros and reports
// itself bad, so a damaged state can be refused before anything of the game is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace qz::platform {

class StateWriter {
 public:
  explicit StateWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
  void f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put(bits, 8);
  }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  // Room for n bytes at the end, for a part that writes itself in place.
  std::uint8_t* room(std::size_t n) {
    out_.resize(out_.size() + n);
    return out_.data() + out_.size() - n;
  }
  std::size_t size() const { return out_.size(); }

 private:
  void put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t>& out_;
};

class StateReader {
 public:
  explicit StateReader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t u8() { return static_cast<std::uint8_t>(get(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(get(4)); }
  std::uint64_t u64() { return get(8); }
  std::int64_t i64() { return static_cast<std::int64_t>(get(8)); }
  double f64() {
    const std::uint64_t bits = get(8);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  void bytes(void* p, std::size_t n) {
    if (const std::uint8_t* from = part(n)) {
      std::memcpy(p, from, n);
    } else {
      std::memset(p, 0, n);
    }
  }
  // The next n bytes where they are, or null (and the state bad) when it is shorter.
  const std::uint8_t* part(std::size_t n) { return take(n) ? in_.data() + at_ - n : nullptr; }
  // A field that must hold a value the reader can take; otherwise the state is bad.
  void check(bool ok) { bad_ = bad_ || !ok; }
  bool bad() const { return bad_; }
  std::size_t offset() const { return at_; }
  std::span<const std::uint8_t> rest() const { return in_.subspan(at_); }

 private:
  bool take(std::size_t n) {
    if (bad_ || n > in_.size() - at_) {
      bad_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  std::uint64_t get(int n) {
    if (!take(static_cast<std::size_t>(n))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{in_[at_ - n + i]} << (8 * i);
    return v;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

// A 64-bit check of a state's bytes, eight at a time: a flipped bit anywhere changes it.
std::uint64_t statecheck(std::span<const std::uint8_t> bytes);

// A state's seal, at its head: its magic, its format's number, the length in use and the
// check of every byte after the check up to that length, then which build wrote it (for a
// person reading it). Its body follows.
constexpr std::size_t sealsize = 40;
// The seal with the length and the check still to come (closeseal, once the state is whole).
void writeseal(StateWriter& w, const char (&magic)[8], std::uint32_t format, const char* build);
// The length in use and the check put in place: `state` is the state from its magic to the
// end of what is in use.
void closeseal(std::span<std::uint8_t> state);
struct Seal {
  std::uint32_t format = 0;  // 0: not a state of this magic
  std::size_t used = 0;      // the length in use it tells
  bool fits = false;         // that length is past the check and within the bytes there are
  bool holds = false;        // it fits, and the check holds for it
};
Seal readseal(std::span<const std::uint8_t> state, const char (&magic)[8]);

// The screen's palette indices (0..15), two to a byte, and back: `packed` holds n / 2 bytes.
void packnibbles(const std::uint8_t* px, std::size_t n, std::uint8_t* packed);
void unpacknibbles(const std::uint8_t* packed, std::size_t n, std::uint8_t* px);

}  // namespace qz::platform
