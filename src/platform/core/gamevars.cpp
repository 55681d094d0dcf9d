#include "platform/core/gamevars.h"

#include <cstring>
#include <type_traits>

#include "game/game_state.h"

namespace qz::platform {

namespace {

template <typename T>
void put(std::uint8_t*& p, T v) {
  std::make_unsigned_t<std::conditional_t<std::is_same_v<T, float>, std::int32_t, T>> bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof v);
  for (std::size_t i = 0; i < sizeof v; ++i) *p++ = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <typename T>
void get(const std::uint8_t*& p, T& v) {
  std::make_unsigned_t<std::conditional_t<std::is_same_v<T, float>, std::int32_t, T>> bits = 0;
  for (std::size_t i = 0; i < sizeof v; ++i)
    bits = static_cast<decltype(bits)>(bits | (static_cast<decltype(bits)>(*p++) << (8 * i)));
  std::memcpy(&v, &bits, sizeof v);
}

std::vector<GameVar> makelayout() {
  std::vector<GameVar> layout;
  std::size_t at = 0;
  auto add = [&](std::string_view name, std::size_t width, std::size_t count) {
    layout.push_back({name, at, width, count});
    at += width * count;
  };
#define QZ_LAYOUT_SCALAR(type, name, init) add(#name, sizeof(type), 1);
#define QZ_LAYOUT_ARRAY(type, name, size, used) add(#name, sizeof(type), size);
  QZ_SCALARS(QZ_LAYOUT_SCALAR)
  QZ_ARRAYS(QZ_LAYOUT_ARRAY)
#undef QZ_LAYOUT_SCALAR
#undef QZ_LAYOUT_ARRAY
  add("pollfill", sizeof(Int), 8);
  return layout;
}

}  // namespace

const std::vector<GameVar>& gamelayout() {
  static const std::vector<GameVar> layout = makelayout();
  return layout;
}

std::size_t gamevarsize() {
  const GameVar& last = gamelayout().back();
  return last.offset + last.width * last.count;
}

void savegame(std::uint8_t* out) {
#define QZ_SAVE_SCALAR(type, name, init) put(out, qz::name);
#define QZ_SAVE_ARRAY(type, name, size, used) \
  for (type v : qz::name) put(out, v);
  QZ_SCALARS(QZ_SAVE_SCALAR)
  QZ_ARRAYS(QZ_SAVE_ARRAY)
#undef QZ_SAVE_SCALAR
#undef QZ_SAVE_ARRAY
  for (Int v : qz::pollfill) put(out, v);
}

void loadgame(const std::uint8_t* in) {
#define QZ_LOAD_SCALAR(type, name, init) get(in, qz::name);
#define QZ_LOAD_ARRAY(type, name, size, used) \
  for (type& v : qz::name) get(in, v);
  QZ_SCALARS(QZ_LOAD_SCALAR)
  QZ_ARRAYS(QZ_LOAD_ARRAY)
#undef QZ_LOAD_SCALAR
#undef QZ_LOAD_ARRAY
  for (Int& v : qz::pollfill) get(in, v);
}

void loadcheats(const std::uint8_t* in) {
  const Int counters[] = {qz::d, qz::e, qz::f, qz::g};
  loadgame(in);
  qz::d = counters[0];
  qz::e = counters[1];
  qz::f = counters[2];
  qz::g = counters[3];
}

}  // namespace qz::platform
