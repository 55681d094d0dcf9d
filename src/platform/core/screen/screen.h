// The screen as the rest of the platform layer sees it: the 640 x 480 picture of palette
// indices that the game draws on, the text console over it, the strings drawn as stroked text,
// and a PNG of the whole screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::platform {

constexpr int screenw = 640, screenh = 480;

// Black screen, console cleared, cursor (1, 1), default drawing state, outtext log emptied.
void resetscreen();
// The screen as a state holds it: its pixels at four bits each, the drawing state and the
// console (the strings drawn are not kept: they only ever go to the trace). Loading counts as a
// change of the pixels.
class StateWriter;
class StateReader;
void savescreen(StateWriter& w);
void loadscreen(StateReader& r);
// 640 * 480 palette indices 0..15, row by row.
const std::uint8_t* pixels();
// Rises whenever pixels may have changed.
std::uint64_t screenchanges();
// The standard VGA colours as 0xRRGGBB.
const std::array<std::uint32_t, 16>& palette();
// Row 1..30 as 80 characters, spaces where blank.
std::string consolerow(int row);
// Every string drawn by outtext since resetscreen, less those let go by forgetouttexts.
const std::vector<std::string>& outtexts();
// How many strings were drawn before outtexts()[0]; and letting go of every one drawn so far.
std::size_t outtextsforgotten();
void forgetouttexts();
// The screen as an RGB PNG, written as every output is (see OutFile), so a failure never leaves
// a half-written file; on failure returns false with a message naming the file.
bool writepng(const std::string& path, std::string& error);
class OutFile;
// The screen as the first of quazzles-001.png, quazzles-002.png ... in `folder` that no file
// has, the name taken exclusively: two programs saving at once never write the same one.
// `name` is the file's name (in the folder, when it is not ".").
bool savescreenshot(const std::string& folder, std::string& name, std::string& error);
// Into an open output, and finishes it (see OutFile::finish): the caller puts it in place.
bool writepng(OutFile& out, std::string& error);

}  // namespace qz::platform
