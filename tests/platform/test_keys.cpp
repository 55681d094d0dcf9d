/*
 * Puts keys into the keyboard queue and checks what reading gives back, first through a session's
 * kbhit and getch, then on a Keyboard alone. The session tests begin with starttest and feed the
 * queue with typekeys. The others need no session and look at extended keys and the queue's limit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/host.h"
#include "platform/core/keyboard.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

TEST(Keys, TypedCodesComeBackInOrder) {
  qz::test::starttest();
  EXPECT_EQ(qz::kbhit(), 0);
  const std::vector<int> codes{'a', 'A', 27, 13, 8, 9, 0, 72, 255};
  qz::host::typekeys(codes);
  for (int c : codes) {
    ASSERT_NE(qz::kbhit(), 0);
    // The mask keeps the low byte, so 255 matches even if getch returns it as -1.
    EXPECT_EQ(qz::getch() & 0xff, c);
  }
  EXPECT_EQ(qz::kbhit(), 0);
}

TEST(Keys, GetchWithNothingLeftEndsATestSession) {
  qz::test::starttest();
  qz::host::typekeys({'q'});
  EXPECT_EQ(qz::getch(), 'q');
  EXPECT_THROW(qz::getch(), qz::test::OutOfKeys);
}

TEST(Keys, ExtendedKeyReadsAsZeroThenItsScanCode) {
  using namespace qz::platform;
  const std::uint8_t scans[] = {scan::up, scan::down, scan::left, scan::right, scan::home,
                                scan::end, scan::pgup, scan::pgdn, scan::ins, scan::del,
                                scan::f1, scan::f10};
  const int expect[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83, 59, 68};
  Keyboard kb;
  for (auto s : scans) kb.typeextended(s);
  kb.type('z');
  for (int e : expect) {
    EXPECT_EQ(kb.get(), 0);
    ASSERT_TRUE(kb.waiting());  // the scan code is still to come
    EXPECT_EQ(kb.get(), e);
  }
  EXPECT_EQ(kb.get(), 'z');
  EXPECT_FALSE(kb.waiting());
}

TEST(Keys, AKeyboardQueuesFifteenKeysAScriptAnyNumber) {
  qz::platform::Keyboard kb;
  int taken = 0;
  // Even turns type extended keys. Were those to take two places each, 15 places would hold only
  // 10 of these keys.
  for (int i = 0; i < 20; ++i) taken += kb.typelimited('a', i % 2 == 0);
  EXPECT_EQ(taken, 15);  // an extended key takes one place, as in the BIOS buffer
  for (int i = 0; i < 100; ++i) kb.type('b');
  EXPECT_EQ(kb.keys(), 115u);
}

}  // namespace
