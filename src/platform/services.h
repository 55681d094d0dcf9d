// The host services the game calls: the graphics screen, the text console over it, the PC
// speaker, the keyboard, time and random numbers, and the hooks by which the frame loop tells
// the host where a frame begins, waits, reads its key and ends. Nothing else of the host is
// visible to the game.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace qz {

// --- graphics: 640 x 480, palette indices 0..15 -------------------------------------------
void initgraph(Int* driver, Int* mode, const char* path);  // the driver and font are built in
void closegraph();
void setcolor(Int c);                              // taken modulo 16
void setlinestyle(Int style, Int pattern, Int thickness);  // solid; thickness 1 or 3
void line(Int x1, Int y1, Int x2, Int y2);         // both end points drawn, clipped
void circle(Int x, Int y, Int r);                  // radius 0 sets one point
void setfillstyle(Int pattern, Int color);
void fillpoly(Int npoints, const Int* points);     // fills, then outlines in the current colour
void settextstyle(Int font, Int direction, Int size);  // stroked triplex
void moveto(Int x, Int y);
void outtext(const char* s);                       // top-left corner at the current position

// --- text console: 80 x 30 cells of 8 x 16 pixels over the same screen ---------------------
void textcolor(Int c);
void clrscr();                                     // blanks the screen, cursor to (1, 1)
void gotoxy(Int col, Int row);
void putch(Int c);                                 // 8 moves the cursor one cell left
void print(const char* s);                         // "\n" goes to column 1 of the next row
void print(Int v);
void print(Long v);
void print(Char c);

// --- speaker, keyboard, time --------------------------------------------------------------
void sound(std::uint16_t hz);                      // below 19 Hz nothing changes
void nosound();
void delay(std::uint16_t ms);
Int kbhit();                                       // non-zero when a key is waiting
Int getch();                                       // extended keys: 0, then the scan code

// --- random numbers and the seed clock ----------------------------------------------------
Int rand();                                        // 0..32767
void srand(std::uint32_t seed);
std::uint32_t seedclock();                         // calendar seconds (or the chosen seed)

// --- leaving ------------------------------------------------------------------------------
[[noreturn]] void leave(Int status);               // ends the program at once

// --- the frame loop's hooks ---------------------------------------------------------------
// Nothing on the game's stack matters here but where it is, and a fresh start comes back here
// by reading these keys and calling this again: a saved state is taken here and goes on here.
void safepoint(const Char* way, Int count);
void framebegin();                                 // before step 1 of every pass
void framedelay(Int ms);                           // step 11: the base frame time, then ms
void stepbegin();                                  // a step of the death sequence's wait begins
void stepdelay(Int ms);                            // its wait: the same, all of it a frame's wait
void framekeyread();                               // just after step 13 has read its key
void frameend();                                   // at the end of every pass, step 19's included

}  // namespace qz
