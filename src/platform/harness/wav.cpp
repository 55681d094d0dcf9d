#include "platform/harness/wav.h"

#include <algorithm>
#include <vector>

namespace qz::platform {
namespace {

// Far enough behind the game's clock that no change still to come reaches it: the gap before
// a tone and the band limit's look ahead are well inside it.
constexpr Micros settled = 10'000;

void le(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

bool WavWriter::open(const std::string& path, std::string& error) {
  if (!out_.open(path, error)) return false;
  taken_ = 0;
  samples_ = 0;
  std::string h;
  h += "RIFF";
  le(h, 0xffffffffu, 4);  // sizes unknown until the end
  h += "WAVE";
  h += "JUNK";  // room for a ds64 chunk
  le(h, 28, 4);
  h.append(28, '\0');
  h += "fmt ";
  le(h, 16, 4);
  le(h, 1, 2);  // PCM
  le(h, 1, 2);  // mono
  le(h, wavrate, 4);
  le(h, wavrate * 2, 4);
  le(h, 2, 2);
  le(h, 16, 2);
  h += "data";
  le(h, 0xffffffffu, 4);
  out_.write(h);
  return true;
}

void WavWriter::take(const Speaker& speaker) {
  const auto& line = speaker.timeline();
  const std::size_t first = speaker.first();
  if (taken_ < first) taken_ = first;  // (let go of before it was taken: cannot happen in a run)
  for (std::size_t i = taken_ - first; i < line.size(); ++i) stream_.add(line[i]);
  taken_ = first + line.size();
}

void WavWriter::writeto(std::int64_t sample) {
  std::vector<std::int16_t> chunk;
  std::string raw;
  while (static_cast<std::int64_t>(samples_) < sample) {
    const auto n = static_cast<int>(
        std::min<std::int64_t>(wavrate, sample - static_cast<std::int64_t>(samples_)));
    chunk.clear();
    stream_.pull(chunk, n);
    raw.resize(chunk.size() * 2);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const auto v = static_cast<std::uint16_t>(chunk[i]);
      raw[2 * i] = static_cast<char>(v & 0xff);
      raw[2 * i + 1] = static_cast<char>(v >> 8);
    }
    out_.write(raw);
    samples_ += chunk.size();
  }
}

void WavWriter::follow(const Speaker& speaker, Micros now) {
  if (!out_.isopen()) return;
  take(speaker);
  writeto((now - settled) * wavrate / 1'000'000);
}

bool WavWriter::finish(const Speaker& speaker, Micros end, std::string& error) {
  take(speaker);
  writeto(end <= 0 ? 0 : end * wavrate / 1'000'000);
  const std::uint64_t data = samples_ * 2;
  const std::uint64_t riff = header - 8 + data;
  // Where the file can be written over, the header gets its sizes; otherwise (a pipe) it keeps
  // the largest, which is what a reader of a stream expects.
  if (!out_.seekable()) {
    // nothing to patch: the stream's header keeps its largest sizes
  } else if (riff <= riffmax_) {
    std::string size, datasize;
    le(size, riff, 4);
    le(datasize, data, 4);
    out_.writeat(4, size) && out_.writeat(header - 4, datasize);
  } else {
    std::string ds64 = "ds64";
    le(ds64, 28, 4);
    le(ds64, riff, 8);
    le(ds64, data, 8);
    le(ds64, samples_, 8);
    le(ds64, 0, 4);  // no table of other chunks' sizes
    out_.writeat(0, "RF64") && out_.writeat(12, ds64);
  }
  return out_.finish(error);
}

}  // namespace qz::platform
