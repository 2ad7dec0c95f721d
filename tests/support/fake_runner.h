#pragma once
// A command runner that records every command and replays scripted answers. A rule
// matches when the command line ("program arg arg ...") starts with its prefix; the last
// rule added wins. Each rule replays its answers in order and then keeps the last one.
// Commands without a matching rule succeed with empty output.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/command_runner.h"
#include "fake_clock.h"

namespace airlatch::testing {

struct Reply {
  Status status;
  std::string output;
  std::string errorOutput;
  bool deadlineExpired = false;
  Clock::Duration takes{};       ///< advances the fake clock, when one is attached
  std::function<void()> effect;  ///< runs when the command is "run"

  static Reply with(Status status, std::string output) {
    Reply reply;
    reply.status = std::move(status);
    reply.output = std::move(output);
    return reply;
  }
  static Reply ok(std::string output = {}) { return with(Status::ok(), std::move(output)); }
  static Reply exit(int code, std::string output = {}) {
    return with(Status::error("exit status " + std::to_string(code)), std::move(output));
  }
  static Reply missing(const std::string& program) {
    return with(Status::error("exec: \"" + program + "\": executable file not found in $PATH"), {});
  }
  static Reply killedAtDeadline(std::string output = {}) {
    Reply reply = with(Status::error("signal: killed"), std::move(output));
    reply.deadlineExpired = true;
    return reply;
  }
};

class FakeRunner final : public CommandRunner {
 public:
  explicit FakeRunner(FakeClock* clock = nullptr) : clock_(clock) {}

  /// Adds a rule; returns *this for chaining.
  FakeRunner& on(std::string prefix, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(prefix), std::deque<Reply>(replies.begin(), replies.end())});
    return *this;
  }
  FakeRunner& on(std::string prefix, Reply reply) {
    return on(std::move(prefix), std::vector{reply});
  }

  CommandResult run(const Command& command) override {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(command);
      if (clock_) times_.push_back(clock_->elapsed());
      std::string line = lineOf(command);
      for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (line.rfind(rule->prefix, 0) != 0) continue;
        reply = rule->replies.front();
        if (rule->replies.size() > 1) rule->replies.pop_front();
        break;
      }
    }
    if (clock_ && reply.takes.count() > 0) clock_->advance(reply.takes);
    if (reply.effect) reply.effect();
    return CommandResult{reply.status, reply.output, reply.errorOutput, reply.deadlineExpired};
  }

  std::vector<Command> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  /// Every command run so far as "program arg arg ...".
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& call : calls_) result.push_back(lineOf(call));
    return result;
  }
  /// When a clock is attached: the fake time at which each command started.
  std::vector<Clock::Duration> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  /// The start times of the commands whose line starts with `prefix`.
  std::vector<Clock::Duration> timesOf(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::vector<Clock::Duration> result;
    for (size_t i = 0; i < calls_.size() && i < times_.size(); ++i) {
      if (lineOf(calls_[i]).rfind(prefix, 0) == 0) result.push_back(times_[i]);
    }
    return result;
  }
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  static std::string lineOf(const Command& command) {
    std::string line = command.program;
    for (const auto& arg : command.args) line += " " + arg;
    return line;
  }

 private:
  struct Rule {
    std::string prefix;
    std::deque<Reply> replies;
  };
  FakeClock* clock_;
  std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<Command> calls_;
  std::vector<Clock::Duration> times_;
};

}  // namespace airlatch::testing
