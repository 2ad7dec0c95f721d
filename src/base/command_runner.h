#pragma once
// The one place where system tools are started: by name through PATH, with an argument
// vector and never a shell. Logic receives a CommandRunner so that tests can script it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace airlatch {

/// What a run collects from the child.
enum class Capture {
  kNothing,   ///< only the exit status counts; output goes to /dev/null
  kCombined,  ///< standard output and standard error through one pipe, in the order written
  kStdout,    ///< standard output only; standard error goes to /dev/null
  kSeparate,  ///< standard output and standard error each into a text of its own
};

struct Command {
  std::string program;            ///< looked up through PATH unless it contains a slash
  std::vector<std::string> args;  ///< the arguments after the program name
  Capture capture = Capture::kNothing;
  /// Entries "NAME=value" appended after the inherited environment (so they win).
  std::vector<std::string> extraEnv;
  /// Kill the child and everything it started when it runs longer than this.
  std::optional<std::chrono::milliseconds> deadline;
};

struct CommandResult {
  /// ok when the tool ran and exited with status 0; otherwise "exit status N", the
  /// signal that ended it, or why it could not be started.
  Status status;
  std::string output;       ///< combined or standard output, per Capture
  std::string errorOutput;  ///< standard error with Capture::kSeparate
  bool deadlineExpired = false;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  /// Runs the command to its end (or its deadline). Thread-safe.
  virtual CommandResult run(const Command& command) = 0;
};

/// Starts real child processes. Children get an empty signal mask, default signal
/// dispositions, /dev/null as standard input, their own process group and no descriptor
/// beyond 0-2. Every child is waited for.
class ProcessRunner final : public CommandRunner {
 public:
  CommandResult run(const Command& command) override;
};

/// Shorthands for building commands.
Command makeCommand(std::string program, std::vector<std::string> args,
                    Capture capture = Capture::kNothing);

}  // namespace airlatch
