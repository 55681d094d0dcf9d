#include "platform/core/moment.h"


#include "platform/core/gamevars.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"

namespace qz::platform {

void savemoment(StateWriter& w) {
  w.u32(static_cast<std::uint32_t>(gamevarsize()));
  savegame(w.room(gamevarsize()));
  savescreen(w);
  const Runtime& r = runtime();
  w.u32(r.random.state());
  r.keyboard.save(w);
  r.speaker.save(w);
  w.i64(r.frame);
  w.u8(r.laststep11 ? 1 : 0);
  w.i64(r.laststep11.value_or(0));
  w.i64(r.waited);
  w.i64(r.stepstart);
  w.i64(r.stepwaited);
}

void loadmoment(StateReader& r) {
  // The layout only grows at its end: a state of an earlier build has fewer variables, and
  // those it lacks keep their values of a fresh start.
  const std::size_t size = r.u32();
  r.check(size <= gamevarsize());
  std::vector<std::uint8_t> vars(gamevarsize());
  savegame(vars.data());
  if (size <= vars.size()) r.bytes(vars.data(), size);
  loadscreen(r);
  Runtime& rt = runtime();
  r.check(rt.random.setstate(r.u32()));
  rt.keyboard.load(r);
  rt.speaker.load(r);
  rt.frame = r.i64();
  const std::uint8_t step11 = r.u8();
  const Micros laststep11 = r.i64();
  r.check(step11 <= 1);
  rt.laststep11.reset();
  if (step11 == 1) rt.laststep11 = laststep11;
  rt.waited = r.i64();
  rt.stepstart = r.i64();
  rt.stepwaited = r.i64();
  if (!r.bad()) loadgame(vars.data());
}

}  // namespace qz::platform
