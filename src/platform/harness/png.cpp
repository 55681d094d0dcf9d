// The screen as an RGB PNG, written beside its final name and then renamed into place.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/screen/screen.h"

namespace qz::platform {

namespace {

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

struct Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Writer() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void onerror(png_structp png, png_const_charp msg) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = msg;
  png_longjmp(png, 1);
}

void onwarning(png_structp, png_const_charp) {}

// Everything that touches setjmp lives here, with no objects of its own to unwind.
bool encode(std::FILE* f, const std::vector<png_bytep>& rows, std::string& why) {
  Writer w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, onerror, onwarning);
  if (!w.png) {
    why = "out of memory";
    return false;
  }
  w.info = png_create_info_struct(w.png);
  if (!w.info) {
    why = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, f);
  png_set_IHDR(w.png, w.info, screenw, screenh, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool writepng(const std::string& path, std::string& error) {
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

  const std::string tmp = path + ".tmp";
  std::string why;
  bool ok = false;
  {
    File out;
    out.f = std::fopen(tmp.c_str(), "wb");
    if (!out.f) {
      error = path + ": cannot be written: " + std::strerror(errno);
      return false;
    }
    ok = encode(out.f, rows, why);
    const bool flushed = std::fflush(out.f) == 0;
    const int e = errno;
    if (ok && !flushed) {
      ok = false;
      why = std::strerror(e);
    }
    const bool closed = std::fclose(out.f) == 0;
    out.f = nullptr;
    if (ok && !closed) {
      ok = false;
      why = std::strerror(errno);
    }
  }
  std::error_code ec;
  if (!ok) {
    std::filesystem::remove(tmp, ec);
    error = path + ": cannot be written: " + why;
    return false;
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    error = path + ": cannot be written: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace qz::platform
