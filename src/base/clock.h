#pragma once
// Time as the service's logic sees it. Everything that sleeps or waits takes a Clock, so
// that tests drive schedules on a fake clock without real waiting.

#include <chrono>

namespace airlatch {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  /// Blocks the calling thread for `duration`.
  virtual void sleepFor(Duration duration) = 0;
};

/// The real monotonic clock.
class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(Duration duration) override;
};

/// A periodic ticker that holds at most one pending tick: ticks that fall due while one is
/// pending are dropped, and the next wait takes the pending one at once.
class Ticker {
 public:
  Ticker(Clock& clock, Clock::Duration period);

  /// Blocks until a tick is available and takes it.
  void waitForTick();
  /// Starts the period anew from now; a tick already pending stays pending.
  void reset();

 private:
  void catchUp(Clock::TimePoint now);

  Clock& clock_;
  Clock::Duration period_;
  Clock::TimePoint nextDue_;
  bool pending_ = false;
};

}  // namespace airlatch
