/*
 * Starts a session with starttest(), then spot-checks three globals against their reset values.
 */
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "platform/host.h"
#include "support/session.h"

TEST(Smoke, StateStartsAtItsInitialValues) {
  qz::test::starttest();
  EXPECT_EQ(qz::man, 9);
  EXPECT_EQ(qz::keyfire, ' ');
  EXPECT_EQ(qz::pollfill[4], 750);
}
