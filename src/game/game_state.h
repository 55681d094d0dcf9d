// The game's whole state: every position, velocity, counter, flag and setting, with static
// lifetime, shared by all of the game's operations. Each variable is listed once below with its
// width and its value when the program starts; the lists also give the trace and the test
// fixtures a way to walk or reset the whole set.
#pragma once

#include <cstdint>

namespace qz {

using Int = std::int16_t;    // the game's int: 16 bits, wraps
using Long = std::int32_t;   // the game's long
using Float = float;         // 32-bit IEEE
using Char = std::uint8_t;   // key codes 0..255

// X(type, name, initial value)
#define QZ_SCALARS(X)                                                                            \
  /* settings, kept for the whole run */                                                         \
  X(Char, keyleft, ',')      /* turns the ship left (p down by one) */                           \
  X(Char, keyright, '.')     /* turns the ship right (p up by one) */                            \
  X(Char, keythrust, 'a')                                                                        \
  X(Char, keyreverse, 'z')                                                                       \
  X(Char, keyhyper, 'x')     /* hyperspace (warp) */                                             \
  X(Char, keyfire, ' ')                                                                          \
  X(Int, soundon, 1)         /* 1 = sound effects on */                                          \
  X(Int, dragon, 0)          /* 1 = motion dampening on */                                       \
  X(Int, speeder, 0)         /* the wait at the end of each frame in ms, 0..999 */               \
  /* run control */                                                                              \
  X(Int, totalend, 0)        /* 1 once the player has chosen to quit */                          \
  X(Int, endofgame, 0)       /* 1 when the current game has ended */                             \
  X(Char, k, 0)              /* the key read in this frame, 0 when none */                       \
  /* progress */                                                                                 \
  X(Long, score, 0)                                                                              \
  X(Int, level, 1)                                                                               \
  X(Int, man, 9)             /* the life counter; 9 for the first game, 10 after a game over */ \
  X(Int, rockunt, 5)         /* bubbles still on the field */                                    \
  X(Int, alienstep, 5)       /* the alien's speed and the weight of its entry chance */          \
  /* the ship */                                                                                 \
  X(Int, x, 275)                                                                                 \
  X(Int, y, 200)                                                                                 \
  X(Int, xx, 0)              /* velocity in pixels per frame */                                  \
  X(Int, yy, 0)                                                                                  \
  X(Float, xxx, 0.0f)        /* the dampening step of each axis */                               \
  X(Float, yyy, 0.0f)                                                                            \
  X(Int, p, 1)               /* direction 1..8, clockwise from straight up */                    \
  X(Int, x1, 0)              /* the three corners; 2 is the nose, 3 to 1 the tail */             \
  X(Int, y1, 0)                                                                                  \
  X(Int, x2, 0)                                                                                  \
  X(Int, y2, 0)                                                                                  \
  X(Int, x3, 0)                                                                                  \
  X(Int, y3, 0)                                                                                  \
  X(Int, die, 0)             /* 1 when the ship has been hit */                                  \
  X(Int, idie, 0)            /* 1 while the ship waits to come back */                           \
  X(Int, invis, 0)           /* frames of phasing left */                                        \
  X(Int, dietoggle, 0)       /* 1 while bubbles cannot kill the ship */                          \
  X(Int, shields, 0)         /* frames of shield left */                                         \
  X(Int, shieldon, 0)                                                                            \
  X(Int, warptoggle, 0)      /* 1 once this level's thrust bonus has been given */               \
  /* shots */                                                                                    \
  X(Int, fircount, 0)        /* shots in flight, 0..5 */                                         \
  X(Int, fircolor, 13)                                                                           \
  /* bubbles */                                                                                  \
  X(Int, col, 14)            /* colour of bubbles, sparks and rings */                           \
  /* heartbeat */                                                                                \
  X(Float, sflag, 20.0f)     /* countdown to the next tick */                                    \
  X(Float, cflag, 4.0f)      /* taken off sflag every frame */                                   \
  /* the magic bubble */                                                                         \
  X(Int, cryisalive, 0)                                                                          \
  X(Int, cryfirst, 0)        /* 1 once the present magic bubble has been placed */               \
  X(Int, crylast, 0)         /* calls left before it expires */                                  \
  X(Int, cra, 0)                                                                                 \
  X(Int, crb, 0)                                                                                 \
  X(Int, craa, 0)                                                                                \
  X(Int, crbb, 0)                                                                                \
  X(Int, crc, 0)             /* present radius */                                                \
  X(Int, crd, 1)             /* radius step, +1 or -1 */                                         \
  X(Int, cryok, 0)           /* 1 when the ship has touched it */                                \
  /* the alien */                                                                                \
  X(Int, livalien, 0)                                                                            \
  X(Int, dedalien, 0)        /* 1 when a shot has hit it */                                      \
  X(Int, alx1, 0)            /* alx1, aly1: the reference corner */                              \
  X(Int, alx2, 0)                                                                                \
  X(Int, alx3, 0)                                                                                \
  X(Int, alx4, 0)                                                                                \
  X(Int, aly1, 0)                                                                                \
  X(Int, aly2, 0)                                                                                \
  X(Int, aly3, 0)                                                                                \
  X(Int, aly4, 0)                                                                                \
  X(Int, alxx, 0)            /* this frame's step */                                             \
  X(Int, alyy, 0)                                                                                \
  X(Long, alieny, 0)         /* frames left before it warps away */                              \
  X(Long, alienz, 0)         /* this frame's entry draw */                                       \
  X(Int, noaliensign, 0)     /* 1 while the alien sign is shown */                               \
  X(Int, noalienval, 0)      /* the sign's countdown; runs on below 0 */                         \
  /* shared loop counters */                                                                     \
  X(Int, d, 0)                                                                                   \
  X(Int, e, 0)                                                                                   \
  X(Int, f, 0)                                                                                   \
  X(Int, g, 0)

// X(type, name, size, entries in use); every entry starts at 0
#define QZ_ARRAYS(X)                                                                             \
  X(Int, n, 5, 5)            /* shots: x */                                                      \
  X(Int, m, 5, 5)            /* shots: y */                                                      \
  X(Int, nn, 5, 5)           /* shots: x velocity */                                             \
  X(Int, mm, 5, 5)           /* shots: y velocity */                                             \
  X(Int, fc, 5, 5)           /* shots: frames of life left, 0 = free */                          \
  X(Int, a, 50, 40)          /* bubbles: centre x */                                             \
  X(Int, b, 50, 40)          /* bubbles: centre y */                                             \
  X(Int, aa, 50, 40)         /* bubbles: x velocity */                                           \
  X(Int, bb, 50, 40)         /* bubbles: y velocity */                                           \
  X(Int, stat, 50, 40)       /* bubbles: radius 40, 20 or 10, 0 = free */                        \
  X(Float, srx, 15, 9)       /* sparks: velocity */                                              \
  X(Float, sry, 15, 9)                                                                           \
  X(Float, sxx, 15, 9)       /* sparks: position */                                              \
  X(Float, syy, 15, 9)                                                                           \
  X(Int, h3, 50, 30)         /* the ship's places along a hyperspace jump */                     \
  X(Int, h4, 50, 30)

#define QZ_DECLARE_SCALAR(type, name, init) inline type name = init;
#define QZ_DECLARE_ARRAY(type, name, size, used) inline type name[size] = {};
QZ_SCALARS(QZ_DECLARE_SCALAR)
QZ_ARRAYS(QZ_DECLARE_ARRAY)
#undef QZ_DECLARE_SCALAR
#undef QZ_DECLARE_ARRAY

// the corners of the polygon that is filled black to clear the whole screen
inline constexpr Int pollfillcorners[8] = {0, 0, 750, 0, 750, 750, 0, 750};
inline Int pollfill[8] = {pollfillcorners[0], pollfillcorners[1], pollfillcorners[2],
                          pollfillcorners[3], pollfillcorners[4], pollfillcorners[5],
                          pollfillcorners[6], pollfillcorners[7]};

// Puts every variable back to its value at program start (for a new run in the same process).
void resetstate();

}  // namespace qz
