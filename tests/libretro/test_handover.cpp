// The coroutine the core's game runs in: it takes up exactly where it gave control back, ends
// cleanly however it is left, and lets no failure of its body pass unseen.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/backends/libretro/handover.h"

namespace qz::platform {
namespace {

TEST(Handover, EachResumeGoesOnWhereTheBodyYielded) {
  std::string seen;
  Handover h([&] {
    for (char c : std::string("abc")) {
      seen += c;
      h.yield();
      seen += '.';
    }
  });
  EXPECT_EQ(seen, "");  // nothing runs before the first resume
  const char* after[] = {"a", "a.b", "a.b.c"};
  for (const char* want : after) {
    EXPECT_TRUE(h.resume());
    EXPECT_EQ(seen, want);
  }
  EXPECT_FALSE(h.resume());  // the body has returned
  EXPECT_EQ(seen, "a.b.c.");
  EXPECT_TRUE(h.finished());
  EXPECT_FALSE(h.resume());
}

TEST(Handover, GoingWhileParkedUnwindsTheBody) {
  struct Guard {
    int& gone;
    ~Guard() { ++gone; }
  };
  struct Case {
    int resumes;  // before the handover goes
    int unwound;  // the body's guard destroyed
  } cases[] = {{0, 0}, {1, 1}, {3, 1}};
  for (const Case& c : cases) {
    int gone = 0, after = 0;
    {
      Handover* self = nullptr;
      Handover h([&] {
        Guard g{gone};
        for (;;) {
          self->yield();
          ++after;
        }
      });
      self = &h;
      for (int i = 0; i < c.resumes; ++i) EXPECT_TRUE(h.resume());
    }
    EXPECT_EQ(gone, c.unwound) << c.resumes;
    EXPECT_EQ(after, c.resumes > 0 ? c.resumes - 1 : 0) << "it did not run on while unwinding";
  }
}

TEST(Handover, AFailureOfTheBodyIsThrownFromResumeOnce) {
  Handover h([&] {
    h.yield();
    throw std::runtime_error("the body failed");
  });
  EXPECT_TRUE(h.resume());
  EXPECT_THROW(
      {
        try {
          h.resume();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "the body failed");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(h.finished());
  EXPECT_NO_THROW(EXPECT_FALSE(h.resume()));
}

TEST(Handover, ExceptionsCaughtInsideTheBodyStayThere) {
  // The game leaves by throwing and catches it at its own top: on its own stack, across yields.
  int caught = 0;
  Handover h([&] {
    for (int i = 0; i < 3; ++i) {
      try {
        h.yield();
        throw i;
      } catch (int n) {
        caught += n + 1;
      }
    }
  });
  while (h.resume()) {
  }
  EXPECT_EQ(caught, 6);
}

}  // namespace
}  // namespace qz::platform
