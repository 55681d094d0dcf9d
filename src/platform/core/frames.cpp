// The frame loop's hooks: where a pass begins, where it has read its key and where it ends;
// and leaving the program.
#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/services.h"

namespace qz {

void framebegin() {
  auto& r = platform::runtime();
  r.frame += 1;
  if (r.recorder) r.recorder->framebegun(r.frame);
  r.script.typedue(r.frame, false, r.keyboard);  // every key of this frame or before
  r.backend->framebegun(r.frame);
}

void safepoint(const Char* way, Int count) {
  platform::runtime().backend->safepoint(
      {way, static_cast<std::size_t>(way && count > 0 ? count : 0)});
}

void framekeyread() {
  auto& r = platform::runtime();
  // The keys meant for after this frame's read are not typed here but given to the game when
  // it next waits for a key (getch): typed now, the flush at the end of a death sequence or at
  // the start of the menu would throw them away before the pause or the menu could read them.
  // Those not asked for by then are typed when the next frame begins.
  if (r.recorder) r.recorder->keyread();
  r.backend->keyread(r.frame);
}

void frameend() {
  auto& r = platform::runtime();
  if (r.trace)
    r.trace->writeframe(r.frame, r.backend->now(), r.speaker, platform::outtexts(),
                        platform::outtextsforgotten());
  if (r.wav) r.wav->follow(r.speaker, r.backend->now());
  r.backend->frameended(r.frame);
  if (!r.keephistory) {
    // A long run keeps only the last second of the speaker, far more than is still to be
    // played, and no text it has already traced.
    if (r.speaker.timeline().size() > 4096) r.speaker.forget(r.backend->now() - 1'000'000);
    if (platform::outtexts().size() > 64) platform::forgetouttexts();
  }
  if (r.lastframe != 0 && r.frame >= r.lastframe) throw host::Left(0);
}

void leave(Int status) { throw host::Left(status); }

}  // namespace qz
