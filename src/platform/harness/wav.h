// The WAV file of a run (--wav): mono, 16-bit, 44100 Hz, what the game asked of the speaker at
// the game's own times, made as the run goes so that memory does not grow with the run.
//
// The file starts with a 28-byte JUNK chunk where a ds64 chunk can go: a run whose sound passes
// the 4 GiB a RIFF size can hold is finished as RF64 (the 64-bit form of WAV that sox, ffmpeg
// and libsndfile read); a shorter one stays a plain WAV (readers skip the JUNK). Written to
// something that cannot seek (a pipe, a terminal), the header keeps the largest sizes it can
// hold (0xffffffff), as streamed WAV files have them: readers then read on to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/speaker.h"
#include "platform/core/speaker_render.h"
#include "platform/harness/outfile.h"

namespace qz::platform {

class WavWriter {
 public:
  static constexpr std::size_t header = 80;

  // `riffmax`: the most a RIFF size can hold; past it the file is finished as RF64.
  explicit WavWriter(int volume = 100, std::uint64_t riffmax = 0xffffffffu)
      : stream_(wavrate, volume), riffmax_(riffmax) {}
  // Makes the output file and writes the header; false with a reason naming the file.
  bool open(const std::string& path, std::string& error);
  // Writes the sound up to a little before `now`: what no change still to come can alter.
  // The speaker's changes are taken as they come; call this before the speaker forgets them.
  void follow(const Speaker& speaker, Micros now);
  // Writes the rest of the sound up to `end`, settles the header and closes the file, not yet
  // in place (see OutFile::finish).
  bool finish(const Speaker& speaker, Micros end, std::string& error);
  OutFile& file() { return out_; }
  const std::string& path() const { return out_.path(); }
  std::uint64_t samples() const { return samples_; }

 private:
  void take(const Speaker& speaker);
  void writeto(std::int64_t sample);

  OutFile out_;
  SpeakerStream stream_;
  std::size_t taken_ = 0;      // the speaker's changes taken, counted from the start of the run
  std::uint64_t samples_ = 0;  // written
  std::uint64_t riffmax_;
};

}  // namespace qz::platform
