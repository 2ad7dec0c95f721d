/*
 * Implements the real clock's sleep and the Ticker, which keeps one next due time and a single
 * pending flag that each wait consumes.
 */
#include "base/clock.h"

#include <thread>

namespace airlatch {

void SystemClock::sleepFor(Duration duration) {
  std::this_thread::sleep_for(duration);
}

Ticker::Ticker(Clock& clock, Clock::Duration period)
    : clock_(clock), period_(period), nextDue_(clock.now() + period) {}

void Ticker::catchUp(Clock::TimePoint now) {
  if (now < nextDue_) return;
  pending_ = true;
  // Skips every period already missed; e.g. period 10, due 100, now 125: missed is 2, so the next
  // due time becomes 130.
  auto missed = (now - nextDue_) / period_;
  nextDue_ += period_ * (missed + 1);
}

void Ticker::waitForTick() {
  catchUp(clock_.now());
  if (!pending_) {
    clock_.sleepFor(nextDue_ - clock_.now());
    catchUp(clock_.now());
  }
  pending_ = false;
}

void Ticker::reset() {
  auto now = clock_.now();
  catchUp(now);
  nextDue_ = now + period_;
}

}  // namespace airlatch
