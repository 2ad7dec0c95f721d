#include "base/command_runner.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace airlatch {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
  }
  void closeWrite() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
  void closeRead() {
    if (readEnd >= 0) ::close(readEnd);
    readEnd = -1;
  }
  ~Pipe() {
    closeWrite();
    closeRead();
  }
};

std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The inherited environment with the extra entries appended; an inherited entry of the
// same name is dropped so that the appended one is the one every reader sees.
std::vector<std::string> buildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    bool replaced = false;
    for (const auto& added : extra) replaced = replaced || nameOf(added) == nameOf(*entry);
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::string describeWaitStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = sigdescr_np(sig);
    return std::string("signal: ") + (name ? name : std::to_string(sig).c_str());
  }
  return "unknown wait status " + std::to_string(status);
}

// Reads from the pipes until the child has ended, then takes what the pipes still hold
// without waiting for their end: a daemon the child left behind may keep them open.
struct Collector {
  pid_t pid;
  std::array<int, 2> fds{-1, -1};
  std::array<std::string*, 2> sinks{nullptr, nullptr};
  std::optional<SteadyClock::time_point> deadline;
  int waitStatus = 0;
  bool deadlineExpired = false;

  // Reads what is there now; returns false once the pipe has ended.
  bool readAvailable(size_t index) {
    char buffer[4096];
    while (true) {
      ssize_t got = ::read(fds[index], buffer, sizeof buffer);
      if (got > 0) {
        sinks[index]->append(buffer, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && errno == EAGAIN;
    }
  }

  bool tryReap() {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return false;
    waitStatus = status;
    return true;
  }

  void reapBlocking() {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    waitStatus = status;
  }

  void drainOpenPipes(std::array<bool, 2>& open) {
    for (size_t i = 0; i < 2; ++i) {
      if (open[i]) open[i] = readAvailable(i);
    }
  }

  void run() {
    std::array<bool, 2> open{fds[0] >= 0, fds[1] >= 0};
    for (size_t i = 0; i < 2; ++i) {
      if (open[i]) ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    while (true) {
      int timeoutMs = 20;
      if (deadline) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - SteadyClock::now());
        if (left.count() <= 0) {
          deadlineExpired = true;
          ::kill(-pid, SIGKILL);
          ::kill(pid, SIGKILL);
          reapBlocking();
          drainOpenPipes(open);
          return;
        }
        timeoutMs = static_cast<int>(std::min<long>(timeoutMs, left.count()));
      }
      if (!open[0] && !open[1] && !deadline) {
        reapBlocking();
        return;
      }
      std::array<pollfd, 2> polls{};
      nfds_t count = 0;
      for (size_t i = 0; i < 2; ++i) {
        if (open[i]) polls[count++] = {fds[i], POLLIN, 0};
      }
      ::poll(count ? polls.data() : nullptr, count, timeoutMs);
      drainOpenPipes(open);
      if (tryReap()) {
        drainOpenPipes(open);
        return;
      }
    }
  }
};

// Where the child's standard streams go; -1 means /dev/null.
struct ChildSetup {
  int stdoutFd = -1;
  int stderrFd = -1;
  int execFailureFd = -1;
};

// Runs in the child, which shares our memory until exec: only system calls from here on,
// nothing that allocates, takes a lock or returns.
[[noreturn]] void execChild(const ChildSetup& setup, const char* path, char* const argv[],
                            char* const envp[]) {
  ::setpgid(0, 0);
  // The kernel's own call, since the C library refuses the signals it keeps for itself
  // (which may arrive ignored from our parent). The layout fits x86-64 and arm64.
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  } defaultAction{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig <= 64; ++sig) {
    ::syscall(SYS_rt_sigaction, sig, &defaultAction, nullptr, sizeof(std::uint64_t));
  }
  std::uint64_t emptyMask = 0;  // the kernel's signal set, all signals unblocked
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &emptyMask, nullptr, sizeof emptyMask);

  int devNull = ::open("/dev/null", O_RDWR);
  ::dup2(devNull, 0);
  ::dup2(setup.stdoutFd >= 0 ? setup.stdoutFd : devNull, 1);
  ::dup2(setup.stderrFd >= 0 ? setup.stderrFd : devNull, 2);
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(path, argv, envp);
  int error = errno;
  ssize_t ignored = ::write(setup.execFailureFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// The path of an executable named like execvp would find it through PATH; empty when none.
std::string resolveProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return program;
  const char* searchPath = std::getenv("PATH");
  std::string_view dirs = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

Command makeCommand(std::string program, std::vector<std::string> args, Capture capture) {
  Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  command.capture = capture;
  return command;
}

CommandResult ProcessRunner::run(const Command& command) {
  CommandResult result;
  Pipe out, err;
  bool wantOut = command.capture != Capture::kNothing;
  bool wantErr = command.capture == Capture::kSeparate;
  if ((wantOut && !out.open()) || (wantErr && !err.open())) {
    result.status = Status::error(std::string("pipe: ") + std::strerror(errno));
    return result;
  }

  std::string path = resolveProgram(command.program);
  if (path.empty()) {
    result.status =
        Status::error(command.program.empty() ? std::string("exec: no command")
                                              : "exec: \"" + command.program +
                                                    "\": executable file not found in $PATH");
    return result;
  }
  std::vector<std::string> argvTexts{command.program};
  argvTexts.insert(argvTexts.end(), command.args.begin(), command.args.end());
  std::vector<std::string> envTexts = buildEnvironment(command.extraEnv);
  auto argv = pointers(argvTexts);
  auto envp = pointers(envTexts);

  ChildSetup setup;
  setup.stdoutFd = wantOut ? out.writeEnd : -1;
  setup.stderrFd =
      wantErr ? err.writeEnd : (command.capture == Capture::kCombined ? out.writeEnd : -1);
  Pipe execFailure;
  if (!execFailure.open()) {
    result.status = Status::error(std::string("pipe: ") + std::strerror(errno));
    return result;
  }
  setup.execFailureFd = execFailure.writeEnd;

  // The child borrows our memory until its exec, as posix_spawn does: a fork would copy
  // the page tables of a process with many threads, and stop every thread's allocations
  // while it does, for a child that replaces itself at once. All signals stay blocked
  // until the child has put back the default handling, so none of our handlers runs in it.
  auto started = SteadyClock::now();
  std::uint64_t allSignals = ~std::uint64_t{0};
  std::uint64_t previousMask = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &allSignals, &previousMask, sizeof allSignals);
  pid_t pid = ::vfork();
  if (pid == 0) execChild(setup, path.c_str(), argv.data(), envp.data());
  int forkError = errno;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previousMask, nullptr, sizeof previousMask);
  if (pid < 0) {
    result.status = Status::error(std::string("fork: ") + std::strerror(forkError));
    return result;
  }
  out.closeWrite();
  err.closeWrite();
  execFailure.closeWrite();
  int childErrno = 0;
  ssize_t got;
  while ((got = ::read(execFailure.readEnd, &childErrno, sizeof childErrno)) < 0 &&
         errno == EINTR) {
  }
  if (got == sizeof childErrno) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    result.status = Status::error("fork/exec " + path + ": " + std::strerror(childErrno));
    return result;
  }

  Collector collector;
  collector.pid = pid;
  collector.fds = {out.readEnd, err.readEnd};
  collector.sinks = {&result.output, &result.errorOutput};
  if (command.deadline) collector.deadline = started + *command.deadline;
  collector.run();

  result.deadlineExpired = collector.deadlineExpired;
  int status = collector.waitStatus;
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    result.status = Status::error(describeWaitStatus(status));
  }
  return result;
}

}  // namespace airlatch
