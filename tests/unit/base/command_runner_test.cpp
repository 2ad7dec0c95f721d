/*
 * Runs real processes through ProcessRunner and checks what a CommandResult reports: Status text
 * for exits, start failures and signals, output in each Capture mode, added environment entries,
 * empty standard input, deadline kills and the child's starting state. Helpers run shell scripts
 * and read /proc for a process's signal masks, its open descriptors and whether it is a zombie.
 */
#include "base/command_runner.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/text.h"
#include "support/temp_dir.h"

namespace airlatch {
namespace {

CommandResult runShell(const std::string& script, Capture capture = Capture::kCombined) {
  ProcessRunner runner;
  return runner.run(makeCommand("/bin/sh", {"-c", script}, capture));
}

// Returns the text after "name:" up to the end of that line, without leading spaces or tabs, or ""
// when the field is absent.
std::string statusField(const std::string& status, const std::string& name) {
  auto pos = status.find(name + ":");
  if (pos == std::string::npos) return "";
  auto end = status.find('\n', pos);
  std::string value = status.substr(pos + name.size() + 1, end - pos - name.size() - 1);
  return value.substr(value.find_first_not_of(" \t"));
}

// A process counts as gone when kill with signal 0 fails, or when its stat state is Z (exited but
// not reaped). The state is read after the last ')' because the command name in parentheses may
// itself contain one.
bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  auto close = content.rfind(')');
  return close != std::string::npos && content.substr(close + 2, 1) == "Z";
}

// The text is empty on success, "exit status N" for a non-zero exit, an exec message when the
// program is not on PATH, and the signal name when the child is killed.
TEST(ProcessRunner, ReportsExitStatusAndStartFailures) {
  struct Case {
    const char* name;
    Command command;
    bool ok;
    std::string text;
  } cases[] = {
      {"zero", makeCommand("/bin/sh", {"-c", "exit 0"}), true, ""},
      {"three", makeCommand("/bin/sh", {"-c", "exit 3"}), false, "exit status 3"},
      {"not on PATH", makeCommand("airlatch-no-such-tool", {}), false,
       "exec: \"airlatch-no-such-tool\": executable file not found in $PATH"},
      {"signalled", makeCommand("/bin/sh", {"-c", "kill -9 $$"}), false, "signal: Killed"},
  };
  ProcessRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = runner.run(c.command);
    EXPECT_EQ(result.status.isOk(), c.ok);
    EXPECT_EQ(result.status.text(), c.text);
  }
}

TEST(ProcessRunner, CombinedOutputKeepsTheOrderWritten) {
  // Interleaved writes to stdout and stderr come back in the order written, and the output is kept
  // even though the exit fails.
  auto result = runShell("echo one; echo two >&2; echo three; echo four >&2; exit 1");
  EXPECT_EQ(result.output, "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(result.status.text(), "exit status 1");
}

TEST(ProcessRunner, StdoutModeDropsStandardError) {
  auto result = runShell("echo out; echo err >&2", Capture::kStdout);
  EXPECT_EQ(result.output, "out\n");
}

TEST(ProcessRunner, SeparateModeKeepsBothStreams) {
  auto result = runShell("echo out; echo err >&2", Capture::kSeparate);
  EXPECT_EQ(result.output, "out\n");
  EXPECT_EQ(result.errorOutput, "err\n");
}

TEST(ProcessRunner, ReadsLargeOutputWhole) {
  // 300000 bytes exceeds a usual pipe buffer, so the whole result comes back only if reading keeps
  // pace while the child writes.
  auto result = runShell("head -c 300000 /dev/zero | tr '\\0' x");
  EXPECT_EQ(result.output.size(), 300000u);
}

TEST(ProcessRunner, AppendedEnvironmentEntriesWin) {
  ::setenv("AIRLATCH_TEST_VALUE", "inherited", 1);
  ProcessRunner runner;
  Command command = makeCommand("/bin/sh", {"-c", "echo \"$AIRLATCH_TEST_VALUE|$AIRLATCH_EXTRA\""},
                                Capture::kCombined);
  // Entries added after the inherited environment win over a variable of the same name, and a
  // value with a space arrives intact.
  command.extraEnv = {"AIRLATCH_TEST_VALUE=appended", "AIRLATCH_EXTRA=a b"};
  auto result = runner.run(command);
  ::unsetenv("AIRLATCH_TEST_VALUE");
  EXPECT_EQ(result.output, "appended|a b\n");
}

TEST(ProcessRunner, StandardInputIsEmpty) {
  ProcessRunner runner;
  // cat returns at once with no output, so its standard input is at end of file from the start.
  auto result = runner.run(makeCommand("cat", {}, Capture::kCombined));
  EXPECT_TRUE(result.status.isOk());
  EXPECT_EQ(result.output, "");
}

TEST(ProcessRunner, DeadlineKillsTheChildAndWhatItStarted) {
  testing::TempDir dir;
  std::string pidFile = dir.file("grandchild");
  ProcessRunner runner;
  Command command =
      makeCommand("/bin/sh", {"-c", "sleep 600 & echo $! > " + pidFile + "; echo started; wait"},
                  Capture::kCombined);
  command.deadline = std::chrono::milliseconds(300);
  auto result = runner.run(command);
  EXPECT_TRUE(result.deadlineExpired);
  EXPECT_TRUE(result.status.failed());
  EXPECT_EQ(result.output, "started\n");
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  for (int i = 0; i < 100 && !processGone(grandchild); ++i) ::usleep(10000);
  EXPECT_TRUE(processGone(grandchild));
}

TEST(ProcessRunner, DetachedDaemonHoldingThePipeDoesNotHoldTheRun) {
  testing::TempDir dir;
  std::string pidFile = dir.file("daemon");
  // The background sleep still holds the output stream, yet the run ends when the shell exits; the
  // test kills the sleep afterwards.
  auto result = runShell("sleep 600 & echo $! > " + pidFile + "; echo started");
  EXPECT_TRUE(result.status.isOk());
  EXPECT_EQ(result.output, "started\n");
  std::ifstream in(pidFile);
  pid_t daemon = 0;
  in >> daemon;
  ASSERT_GT(daemon, 0);
  ::kill(daemon, SIGKILL);
}

TEST(ProcessRunner, ChildFindsNoBlockedOrIgnoredSignal) {
  // The test blocks SIGTERM and SIGINT and ignores SIGHUP in its own process; the child's status
  // must still show both masks empty.
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  auto oldHandler = ::signal(SIGHUP, SIG_IGN);

  ProcessRunner runner;
  auto result = runner.run(makeCommand("cat", {"/proc/self/status"}, Capture::kStdout));

  ::signal(SIGHUP, oldHandler);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  EXPECT_EQ(statusField(result.output, "SigBlk"), "0000000000000000");
  EXPECT_EQ(statusField(result.output, "SigIgn"), "0000000000000000");
}

TEST(ProcessRunner, ChildInheritsNoDescriptorBeyondTheStandardThree) {
  int opened = ::open("/dev/null", O_RDONLY);
  int leaked = ::dup2(opened, 57);  // deliberately without O_CLOEXEC
  ASSERT_EQ(leaked, 57);
  // The shell lists its own descriptors while 57 is open in the test process; only 0, 1 and 2 are
  // required, and 57 must be absent.
  auto result = runShell("for fd in /proc/$$/fd/*; do echo ${fd##*/}; done", Capture::kStdout);
  ::close(leaked);
  ::close(opened);
  std::vector<std::string> descriptors;
  for (auto line : text::split(text::trim(result.output), '\n')) descriptors.emplace_back(line);
  EXPECT_THAT(descriptors, ::testing::IsSupersetOf({"0", "1", "2"}));
  EXPECT_THAT(descriptors, ::testing::Not(::testing::Contains("57")));
}

}  // namespace
}  // namespace airlatch
