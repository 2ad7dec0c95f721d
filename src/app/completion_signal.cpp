/*
 * Pairs a non-blocking pipe with the full_ flag, which changes only under mutex_. The pipe
 * therefore holds at most one byte, and its read end polls readable exactly while the slot is
 * full.
 */
#include "app/completion_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/logger.h"

namespace airlatch {

CompletionSignal::CompletionSignal() {
  // Without its two descriptors the session could never be told to end.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    log::print("Fehler: keine Pipe für das Sitzungsende: {}", std::strerror(errno));
    // _Exit ends the process at once, without running destructors or atexit handlers.
    std::_Exit(1);
  }
}

CompletionSignal::~CompletionSignal() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void CompletionSignal::post() {
  std::lock_guard lock(mutex_);
  if (full_) return;
  full_ = true;
  char byte = 1;
  ssize_t ignored = ::write(fds_[1], &byte, 1);
  (void)ignored;
}

bool CompletionSignal::take() {
  std::lock_guard lock(mutex_);
  if (!full_) return false;
  full_ = false;
  char byte;
  ssize_t ignored = ::read(fds_[0], &byte, 1);
  (void)ignored;
  return true;
}

}  // namespace airlatch
