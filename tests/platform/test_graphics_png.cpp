// The screen as a PNG: the palette's colours come back out of the file, and a file that cannot
// be written is reported by name and leaves nothing behind.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "platform/services.h"
#include "support/harness.h"
#include "support/session.h"

namespace {

using qz::test::Scratch;

TEST(Png, HoldsTheScreenInItsPaletteColours) {
  qz::test::starttest();
  // Both ends of each line are the same point, so one pixel is set: colour 12, say, at x = 120, y
  // = 5.
  for (int c = 0; c < 16; ++c) {
    qz::setcolor(static_cast<qz::Int>(c));
    qz::line(static_cast<qz::Int>(10 * c), 5, static_cast<qz::Int>(10 * c), 5);
  }
  qz::setcolor(14);
  qz::line(639, 479, 639, 479);
  Scratch s;
  const std::string path = s.path("shot.png");
  std::string error;
  ASSERT_TRUE(qz::platform::writepng(path, error)) << error;
  EXPECT_FALSE(qz::test::exists(path + ".tmp"));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which works from it: 640 * 480 * 3 = 921600 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  auto colour = [&](int x, int y) {
    // Rows are packed, as the zero row stride above asks. Pixel (639, 479) starts at (479 * 640 +
    // 639) * 3 = 921597, the last three bytes of the buffer.
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  };
  const auto& pal = qz::platform::palette();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(colour(10 * c, 5), pal[c]) << c;
  EXPECT_EQ(colour(639, 479), 0xFFFF55u);
  EXPECT_EQ(colour(1, 1), 0u);
  EXPECT_EQ(pal[7], 0xAAAAAAu);
  EXPECT_EQ(pal[12], 0xFF5555u);
}

TEST(Png, FailureNamesTheFileAndLeavesNoTemporary) {
  Scratch s;
  std::filesystem::create_directory(s.path("taken"));
  // The first path fails for want of its parent folder, the second because a folder already has
  // that name.
  const std::vector<std::string> bad = {s.path("missing/shot.png"), s.path("taken")};
  for (const std::string& path : bad) {
    std::string error;
    EXPECT_FALSE(qz::platform::writepng(path, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_FALSE(qz::test::exists(path + ".tmp")) << path;
  }
  // A failed write must not remove or replace what already stood at the path.
  EXPECT_TRUE(std::filesystem::is_directory(s.path("taken")));
}

}  // namespace
