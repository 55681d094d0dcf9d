// The pieces of a saved state: the fixed layout of the game's variables, the packed screen, the
// check, and each service's own part, which must come back exactly as it was saved.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/gamevars.h"
#include "platform/core/keyboard.h"
#include "platform/core/pad.h"
#include "platform/core/speaker_render.h"
#include "platform/core/state.h"
#include "platform/core/typematic.h"

namespace qz::platform {
namespace {

// The layout cheats and states rely on: a variable may only ever be added at the end, so what
// lies at each of these places must never move.
TEST(State, GameVariablesKeepTheirPlaces) {
  std::ostringstream got;
  for (const GameVar& v : gamelayout())
    got << v.name << ' ' << v.offset << ' ' << v.width << 'x' << v.count << '\n';
  const std::string pinned =
      "keyleft 0 1x1\nkeyright 1 1x1\nkeythrust 2 1x1\nkeyreverse 3 1x1\nkeyhyper 4 1x1\n"
      "keyfire 5 1x1\nsoundon 6 2x1\ndragon 8 2x1\nspeeder 10 2x1\ntotalend 12 2x1\n"
      "endofgame 14 2x1\nk 16 1x1\nscore 17 4x1\nlevel 21 2x1\nman 23 2x1\nrockunt 25 2x1\n"
      "alienstep 27 2x1\nx 29 2x1\ny 31 2x1\nxx 33 2x1\nyy 35 2x1\nxxx 37 4x1\nyyy 41 4x1\n"
      "p 45 2x1\nx1 47 2x1\ny1 49 2x1\nx2 51 2x1\ny2 53 2x1\nx3 55 2x1\ny3 57 2x1\ndie 59 2x1\n"
      "idie 61 2x1\ninvis 63 2x1\ndietoggle 65 2x1\nshields 67 2x1\nshieldon 69 2x1\n"
      "warptoggle 71 2x1\nfircount 73 2x1\nfircolor 75 2x1\ncol 77 2x1\nsflag 79 4x1\n"
      "cflag 83 4x1\ncryisalive 87 2x1\ncryfirst 89 2x1\ncrylast 91 2x1\ncra 93 2x1\n"
      "crb 95 2x1\ncraa 97 2x1\ncrbb 99 2x1\ncrc 101 2x1\ncrd 103 2x1\ncryok 105 2x1\n"
      "livalien 107 2x1\ndedalien 109 2x1\nalx1 111 2x1\nalx2 113 2x1\nalx3 115 2x1\n"
      "alx4 117 2x1\naly1 119 2x1\naly2 121 2x1\naly3 123 2x1\naly4 125 2x1\nalxx 127 2x1\n"
      "alyy 129 2x1\nalieny 131 4x1\nalienz 135 4x1\nnoaliensign 139 2x1\nnoalienval 141 2x1\n"
      "d 143 2x1\ne 145 2x1\nf 147 2x1\ng 149 2x1\nn 151 2x5\nm 161 2x5\nnn 171 2x5\n"
      "mm 181 2x5\nfc 191 2x5\na 201 2x50\nb 301 2x50\naa 401 2x50\nbb 501 2x50\n"
      "stat 601 2x50\nsrx 701 4x15\nsry 761 4x15\nsxx 821 4x15\nsyy 881 4x15\nh3 941 2x50\n"
      "h4 1041 2x50\npollfill 1141 2x8\n";
  EXPECT_EQ(got.str(), pinned);
  EXPECT_EQ(gamevarsize(), 1157u);
}

TEST(State, PackedScreenComesBackAndTheCheckSeesEveryFlip) {
  std::vector<std::uint8_t> px(640 * 7 + 6);  // not a whole number of eight-pixel groups
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>((i * 7 + i / 13) & 15);
  std::vector<std::uint8_t> packed(px.size() / 2), back(px.size());
  packnibbles(px.data(), px.size(), packed.data());
  unpacknibbles(packed.data(), px.size(), back.data());
  EXPECT_EQ(back, px);
  const std::uint64_t check = statecheck(packed);
  for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, packed.size() - 1}) {
    for (int bit = 0; bit < 8; ++bit) {
      packed[at] ^= static_cast<std::uint8_t>(1 << bit);
      EXPECT_NE(statecheck(packed), check) << at << ' ' << bit;
      packed[at] ^= static_cast<std::uint8_t>(1 << bit);
    }
  }
  EXPECT_NE(statecheck({packed.data(), packed.size() - 1}), check);  // one byte less
}

TEST(State, AReaderCutShortReadsZerosAndSaysSo) {
  const std::vector<std::uint8_t> three = {1, 2, 3};
  StateReader r(three);
  EXPECT_EQ(r.u16(), 0x0201);
  EXPECT_FALSE(r.bad());
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_TRUE(r.bad());
  EXPECT_EQ(r.u8(), 0);  // and stays bad
}

// Each service saved in one state and loaded into a fresh one behaves from then on as the one
// that was saved.
TEST(State, ServicesGoOnAsTheyWereSaved) {
  Keyboard kb;
  kb.type('a');
  kb.typeextended(scan::left);
  kb.typeextended(scan::f10);
  (void)kb.get();  // the 0 of nothing: 'a'
  (void)kb.get();  // the 0 that the left arrow begins with
  Typematic tm;
  Keyboard sink;
  Pads pads;
  pads.stick(1, -1.0, 0, {sink, tm, true});
  tm.press(7, 'x', false, 1000, sink);  // the key pressed last is the one that repeats
  SpeakerStream stream(44100, 100);
  stream.add({0, 440});
  stream.add({20'000, 0});
  stream.add({30'000, 1193});
  std::vector<std::int16_t> first(600);
  stream.pull(first.data(), 600);

  std::vector<std::uint8_t> bytes;
  StateWriter w(bytes);
  kb.save(w);
  tm.save(w);
  pads.save(w);
  stream.save(w);
  Keyboard kb2;
  Typematic tm2;
  Pads pads2;
  SpeakerStream stream2(44100, 100);
  StateReader r(bytes);
  kb2.load(r);
  tm2.load(r);
  pads2.load(r);
  stream2.load(r);
  ASSERT_FALSE(r.bad());
  EXPECT_EQ(r.offset(), bytes.size());

  std::vector<int> keys, keys2;
  while (kb.waiting()) keys.push_back(kb.get());
  while (kb2.waiting()) keys2.push_back(kb2.get());
  EXPECT_EQ(keys2, keys);
  EXPECT_EQ(keys2, (std::vector<int>{scan::left, 0, scan::f10}));
  EXPECT_EQ(tm2.next(), tm.next());
  EXPECT_EQ(pads2.count(), 1u);
  // The stick held left is let go of as it was held: the same key stops repeating.
  Keyboard a, b;
  pads.stick(1, 0.0, 5000, {a, tm, true});
  pads2.stick(1, 0.0, 5000, {b, tm2, true});
  EXPECT_EQ(tm2.next(), tm.next());
  EXPECT_TRUE(tm2.holding(7));
  pads.stick(1, -1.0, 6000, {a, tm, true});
  pads2.stick(1, -1.0, 6000, {b, tm2, true});
  EXPECT_EQ(b.keys(), a.keys());
  EXPECT_EQ(tm2.next(), tm.next());
  // The sound goes on to the sample, through the tone that began before the save.
  stream.add({40'000, 0});
  stream2.add({40'000, 0});
  std::vector<std::int16_t> more(2000), more2(2000);
  stream.pull(more.data(), 2000);
  stream2.pull(more2.data(), 2000);
  EXPECT_EQ(more2, more);
}

TEST(State, DamagedPartsAreRefused) {
  struct Case {
    const char* name;
    std::size_t at;  // byte of the saved keyboard, typematic and stream to set
    std::uint8_t value;
  } cases[] = {
      {"more keys than there is room for", 0, 33},
      {"an extended flag of 2", 2, 2},
      {"a typematic held flag of 2", 65, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keyboard kb;
    kb.type('q');
    Typematic tm;
    std::vector<std::uint8_t> bytes;
    StateWriter w(bytes);
    kb.save(w);
    tm.save(w);
    bytes.at(c.at) = c.value;
    StateReader r(bytes);
    Keyboard kb2;
    Typematic tm2;
    kb2.load(r);
    tm2.load(r);
    EXPECT_TRUE(r.bad());
  }
}

}  // namespace
}  // namespace qz::platform
