// The picture on the window's surface: whole-factor squares, centred on black, and only what
// changed drawn again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/core/screen/screen.h"
#include "platform/backends/desktop/sdl_picture.h"

namespace {

using qz::platform::Picture;
using qz::platform::screenh;
using qz::platform::screenw;

struct Fit {
  int w, h, scale;
};

TEST(Picture, ScaleIsTheLargestWholeFactorThatFits) {
  const Fit fits[] = {{640, 480, 1},   {1279, 959, 1},  {1280, 960, 2},  {1920, 1080, 2},
                      {1920, 1440, 3}, {3840, 2160, 4}, {100, 100, 1},   {5000, 480, 1}};
  for (const auto& f : fits) EXPECT_EQ(qz::platform::fitscale(f.w, f.h), f.scale) << f.w << "x" << f.h;
}

std::array<std::uint8_t, screenw * screenh> pattern() {
  std::array<std::uint8_t, screenw * screenh> px{};
  for (int y = 0; y < screenh; ++y)
    for (int x = 0; x < screenw; ++x) px[y * screenw + x] = static_cast<std::uint8_t>((x / 3 + y * 7) % 16);
  return px;
}

std::uint32_t at(SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch +
                  x * s->format->BytesPerPixel;
  return s->format->BytesPerPixel == 4 ? *reinterpret_cast<const std::uint32_t*>(p)
                                       : *reinterpret_cast<const std::uint16_t*>(p);
}

std::uint32_t colour(SDL_Surface* s, std::uint8_t index) {
  const std::uint32_t c = qz::platform::palette()[index];
  return SDL_MapRGB(s->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                    static_cast<Uint8>(c));
}

struct Place {
  int w, h;
  Uint32 format;
  int scale, left, top;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.w << "x" << p.h; }

class Placing : public testing::TestWithParam<Place> {};

TEST_P(Placing, EachPixelIsASquareAndTheRestIsBlack) {
  const Place p = GetParam();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, p.format);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  SDL_FillRect(s, nullptr, 0x1234567);  // what was there before
  const auto px = pattern();
  Picture pic;
  pic.fit(p.w, p.h);
  EXPECT_EQ(pic.scale(), p.scale);
  std::vector<SDL_Rect> changed;
  ASSERT_TRUE(pic.draw(s, px.data(), changed));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].w, p.w);
  EXPECT_EQ(changed[0].h, p.h);
  int wrong = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const int gx = (x - p.left) / p.scale, gy = (y - p.top) / p.scale;
      const bool inside = x >= p.left && y >= p.top && gx < screenw && gy < screenh;
      const std::uint32_t want = inside ? colour(s, px[gy * screenw + gx]) : colour(s, 0);
      wrong += at(s, x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
  SDL_FreeSurface(s);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, Placing,
    testing::Values(Place{640, 480, SDL_PIXELFORMAT_XRGB8888, 1, 0, 0},
                    Place{1300, 1000, SDL_PIXELFORMAT_XRGB8888, 2, 10, 20},
                    Place{1920, 1080, SDL_PIXELFORMAT_ARGB8888, 2, 320, 60},
                    Place{2000, 1500, SDL_PIXELFORMAT_XBGR8888, 3, 40, 30},
                    Place{700, 500, SDL_PIXELFORMAT_RGB565, 1, 30, 10}));

// After the first showing only the changed pixels are drawn, inside the rectangles reported.
TEST(Picture, OnlyWhatChangedIsDrawnAgain) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_XRGB8888);
  ASSERT_NE(s, nullptr);
  auto px = pattern();
  Picture pic;
  pic.fit(1280, 960);
  std::vector<SDL_Rect> changed;
  pic.draw(s, px.data(), changed);

  changed.clear();
  EXPECT_FALSE(pic.draw(s, px.data(), changed));
  EXPECT_TRUE(changed.empty());

  // A mark on the surface where nothing changes stays; the changed pixels are drawn.
  *static_cast<std::uint32_t*>(s->pixels) = 0xabcdef;
  px[200 * screenw + 100] = 15;
  px[201 * screenw + 103] = 14;
  px[470 * screenw + 630] = 9;
  // What drawing them will touch (the window weighs it against the time left to wait): a band
  // of 4 x 2 pixels and one of a single pixel, each pixel 2 x 2.
  EXPECT_EQ(pic.changes(px.data()), 4 * 2 * 4 + 4);
  pic.drawchanges(s, px.data(), changed);
  EXPECT_EQ(*static_cast<std::uint32_t*>(s->pixels), 0xabcdefu);
  EXPECT_EQ(at(s, 201, 401), colour(s, 15));
  EXPECT_EQ(at(s, 207, 403), colour(s, 14));
  EXPECT_EQ(at(s, 1261, 941), colour(s, 9));
  ASSERT_EQ(changed.size(), 2u);  // two bands far apart
  const SDL_Rect first{200, 400, 8, 4}, second{1260, 940, 2, 2};
  EXPECT_TRUE(SDL_RectEquals(&changed[0], &first));
  EXPECT_TRUE(SDL_RectEquals(&changed[1], &second));
  SDL_FreeSurface(s);
}

}  // namespace
