// Placeholder screen and console, so the tree links until the real ones land.
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/services.h"

namespace qz {
// Writes nothing through the two pointers, so the caller's variables keep the values they had.
void initgraph(Int*, Int*, const char*) {}
void closegraph() {}
void setcolor(Int) {}
void setlinestyle(Int, Int, Int) {}
void line(Int, Int, Int, Int) {}
void circle(Int, Int, Int) {}
void setfillstyle(Int, Int) {}
void fillpoly(Int, const Int*) {}
void settextstyle(Int, Int, Int) {}
void moveto(Int, Int) {}
void outtext(const char*) {}
void textcolor(Int) {}
void clrscr() {}
void gotoxy(Int, Int) {}
void putch(Int) {}
void print(const char*) {}
void print(Int) {}
void print(Long) {}
void print(Char) {}
namespace host {
// Static storage starts as zeros, so the buffer agrees with pixel's 0, and the pointer framebuffer
// returns stays valid between calls.
static std::uint8_t blank[640 * 480];
std::uint8_t pixel(int, int) { return 0; }
const std::uint8_t* framebuffer() { return blank; }
// The row is ignored: even one outside 1 to 30 gives a full 80 spaces.
std::string consoleline(int) { return std::string(80, ' '); }
std::vector<std::string> texts() { return {}; }
}  // namespace host
}  // namespace qz
