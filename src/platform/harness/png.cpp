// The screen as an RGB PNG, encoded in memory and written as every output is.
#include <png.h>

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/core/screen/screen.h"
#include "platform/harness/outfile.h"

namespace qz::platform {

namespace {

// What the encoder found out: why it failed, and whether memory ran out on the way (libpng
// and zlib each name that in words of their own, which the player never sees).
struct Outcome {
  std::string why;
  bool nomemory = false;
};

// Frees libpng's structures on every way out of encode(), including when only the first of the two
// could be made.
struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void onerror(png_structp png, png_const_charp msg) {
  auto* outcome = static_cast<Outcome*>(png_get_error_ptr(png));
  if (outcome) outcome->why = msg;
  png_longjmp(png, 1);
}

// libpng's (and through it zlib's) memory, which tells the run when it runs out.
png_voidp onmalloc(png_structp png, png_alloc_size_t n) {
  void* p = std::malloc(n);
  if (!p)
    if (auto* outcome = static_cast<Outcome*>(png_get_mem_ptr(png))) outcome->nomemory = true;
  return p;
}

void onfree(png_structp, png_voidp p) { std::free(p); }

// Without a handler of our own, libpng would print its warnings on standard error.
void onwarning(png_structp, png_const_charp) {}

void onwrite(png_structp png, png_bytep data, png_size_t n) {
  bool grown = true;
  try {  // (no exception may pass through libpng)
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) {
    static_cast<Outcome*>(png_get_mem_ptr(png))->nomemory = true;
    png_error(png, "out of memory");
  }
}

// Nothing to flush in memory, but it must be given: libpng's default would treat the string as a
// FILE.
void onflush(png_structp) {}

// Everything that touches setjmp lives here, with no objects of its own to unwind.
bool encode(std::string& out, const std::vector<png_bytep>& rows, Outcome& outcome) {
  Writer w;
  w.png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &outcome, onerror, onwarning,
                                    &outcome, onmalloc, onfree);
  if (!w.png) {
    outcome.nomemory = true;
    return false;
  }
  w.info = png_create_info_struct(w.png);
  if (!w.info) {
    outcome.nomemory = true;
    return false;
  }
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &out, onwrite, onflush);
  png_set_IHDR(w.png, w.info, screenw, screenh, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool writepng(OutFile& out, std::string& error) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(screenw) * screenh * 3);
  const std::uint8_t* px = pixels();
  const auto& pal = palette();
  for (std::size_t i = 0; i < static_cast<std::size_t>(screenw) * screenh; ++i) {
    const std::uint32_t c = pal[px[i] & 15];
    rgb[3 * i] = static_cast<png_byte>(c >> 16);
    rgb[3 * i + 1] = static_cast<png_byte>(c >> 8);
    rgb[3 * i + 2] = static_cast<png_byte>(c);
  }
  std::vector<png_bytep> rows(screenh);
  for (int y = 0; y < screenh; ++y) rows[y] = rgb.data() + static_cast<std::size_t>(y) * screenw * 3;

  std::string png;
  Outcome outcome;
  if (!encode(png, rows, outcome)) {
    out.discard();
    // Out of memory is said as it is wherever it runs out, by the run itself.
    if (outcome.nomemory) throw std::bad_alloc();
    error = out.path() + ": cannot write: " + outcome.why;
    return false;
  }
  out.write(png);
  return out.finish(error);
}

bool savescreenshot(const std::string& folder, std::string& name, std::string& error) {
  const std::string in = folder == "." ? "" : folder + "/";
  OutFile out;
  for (int n = 1; n < 100'000; ++n) {
    char base[32];
    // Three digits at least, more when needed: 7 gives 007, 1234 stays 1234.
    std::snprintf(base, sizeof base, "quazzles-%03d.png", n);
    struct stat st {};
    if (::lstat((in + base).c_str(), &st) == 0) continue;  // taken long ago: no need to try
    // Made once, under the first name that looked free, and placed under whichever is.
    if (!out.finished() && !(out.open(in + base, error) && writepng(out, error))) return false;
    bool taken = false;
    if (out.placenew(base, taken, error)) {
      name = in + base;
      return true;
    }
    // A name taken since the lstat only moves on to the next number, with the same temporary file;
    // any other failure ends the search.
    if (!taken) return false;
  }
  error = in + "quazzles-99999.png: every name up to it is taken";
  return false;
}

bool writepng(const std::string& path, std::string& error) {
  OutFile out;
  return out.open(path, error) && writepng(out, error) && out.place(error);
}

}  // namespace qz::platform
