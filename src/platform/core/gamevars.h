// The game's shared variables in one fixed layout: each scalar in the order the game lists
// them, then each array whole, then the screen-clearing polygon; every value little-endian at
// its own width (int 2 bytes, long 4, float 4 as IEEE bits, key codes 1). A state holds the
// game this way, and the libretro core shows it to cheats as its system memory. The layout
// only ever grows at its end: a variable the game gains is placed after all of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qz::platform {

struct GameVar {
  std::string_view name;
  std::size_t offset;  // in bytes from the start of the layout
  std::size_t width;   // of one value
  std::size_t count;   // values (1 for a scalar)
};

const std::vector<GameVar>& gamelayout();
std::size_t gamevarsize();
void savegame(std::uint8_t* out);       // gamevarsize() bytes
void loadgame(const std::uint8_t* in);  // the same
// The same, from a frontend's cheats, between two frames that may fall in the middle of a loop:
// the shared loop counters (d, e, f, g) keep the values the loop under way gave them.
void loadcheats(const std::uint8_t* in);

}  // namespace qz::platform
