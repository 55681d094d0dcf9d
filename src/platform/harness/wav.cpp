#include "platform/harness/wav.h"

#include <cstring>

#include "platform/core/speaker_render.h"

namespace qz::platform {
namespace {

void le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

bool writewav(OutFile& out, const std::vector<Change>& changes, Micros end, std::string& error,
              int volume) {
  const std::int64_t samples = end <= 0 ? 0 : end * wavrate / 1'000'000;
  const std::uint64_t bytes = static_cast<std::uint64_t>(samples) * 2;
  if (bytes > 0xffffffffULL - 36) {
    error = out.path() + ": the run is too long for a WAV file";
    out.discard();
    return false;
  }
  std::string h;
  h += "RIFF";
  le(h, static_cast<std::uint32_t>(36 + bytes), 4);
  h += "WAVEfmt ";
  le(h, 16, 4);
  le(h, 1, 2);  // PCM
  le(h, 1, 2);  // mono
  le(h, wavrate, 4);
  le(h, wavrate * 2, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "data";
  le(h, static_cast<std::uint32_t>(bytes), 4);
  out.write(h);

  std::vector<std::int16_t> chunk;
  std::string raw;
  for (std::int64_t s = 0; s < samples; s += wavrate) {
    chunk.clear();
    render(changes, s, std::min<std::int64_t>(samples, s + wavrate), wavrate, chunk, volume);
    raw.resize(chunk.size() * 2);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const auto v = static_cast<std::uint16_t>(chunk[i]);
      raw[2 * i] = static_cast<char>(v & 0xff);
      raw[2 * i + 1] = static_cast<char>(v >> 8);
    }
    out.write(raw);
  }
  return out.commit(error);
}

}  // namespace qz::platform
