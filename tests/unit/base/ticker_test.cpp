/*
 * Tests Ticker against a FakeClock whose time moves only through advance or through the ticker's
 * own sleeps, so elapsed time shows when each tick was delivered. Ticks fall due every period from
 * construction, at most one due tick is held, and reset restarts the period.
 */
#include <gtest/gtest.h>

#include "base/clock.h"
#include "support/fake_clock.h"

namespace airlatch {
namespace {

using std::chrono::seconds;

TEST(Ticker, WaitsForTheNextTick) {
  testing::FakeClock clock;
  Ticker ticker(clock, seconds(15));
  ticker.waitForTick();
  EXPECT_EQ(clock.elapsed(), seconds(15));
  clock.advance(seconds(4));
  ticker.waitForTick();
  // Advancing 4 s does not shift the schedule, so the second tick comes at 30 s, not 34 s.
  EXPECT_EQ(clock.elapsed(), seconds(30));
}

TEST(Ticker, HoldsOnlyOnePendingTick) {
  testing::FakeClock clock;
  Ticker ticker(clock, seconds(15));
  clock.advance(seconds(50));  // ticks at 15, 30 and 45 fell due; one is kept
  ticker.waitForTick();
  EXPECT_EQ(clock.elapsed(), seconds(50));
  ticker.waitForTick();
  // The dropped ticks are not made up, and the next one lands on the original grid at 60 s.
  EXPECT_EQ(clock.elapsed(), seconds(60));
}

TEST(Ticker, ResetKeepsAPendingTickAndRestartsThePeriod) {
  testing::FakeClock clock;
  Ticker ticker(clock, seconds(15));
  clock.advance(seconds(20));
  ticker.reset();
  ticker.waitForTick();  // the tick of 15 s is still pending
  EXPECT_EQ(clock.elapsed(), seconds(20));
  ticker.waitForTick();
  // After the reset at 20 s the next tick comes one full period later, at 35 s, not on the old
  // grid at 30 s.
  EXPECT_EQ(clock.elapsed(), seconds(35));
}

}  // namespace
}  // namespace airlatch
