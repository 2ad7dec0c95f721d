#pragma once
// A clock whose time moves only when the code under test sleeps (or a test advances it).

#include <mutex>
#include <vector>

#include "base/clock.h"

namespace airlatch::testing {

class FakeClock final : public Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void sleepFor(Duration duration) override {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    now_ += duration;
  }
  void advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
  }
  /// Time passed since the clock was made.
  Duration elapsed() {
    std::lock_guard lock(mutex_);
    return now_ - TimePoint{};
  }
  std::vector<Duration> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::mutex mutex_;
  TimePoint now_{};
  std::vector<Duration> sleeps_;
};

}  // namespace airlatch::testing
