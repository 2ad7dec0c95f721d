#pragma once
// connectDone: the portal's "my work is done" signal to the session. A one-slot queue: a
// post never blocks, a post into a full slot is dropped. Safe from any thread; its
// descriptor becomes readable when the slot is full, for the session's wait.

#include <mutex>

namespace airlatch {

class CompletionSignal {
 public:
  CompletionSignal();
  ~CompletionSignal();
  CompletionSignal(const CompletionSignal&) = delete;
  CompletionSignal& operator=(const CompletionSignal&) = delete;

  void post();
  /// Empties the slot; true when it was full.
  bool take();
  /// Readable while the slot is full.
  int readableFd() const { return fds_[0]; }

 private:
  std::mutex mutex_;
  bool full_ = false;
  int fds_[2] = {-1, -1};
};

}  // namespace airlatch
