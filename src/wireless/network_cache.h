#pragma once
// The access-point state shared between the access point and the portal: whether an
// access point of ours runs, and the networks scanned just before it came up. One lock
// guards both and is held only for a single read or replacement, never across a command.
// Lists are replaced whole; a reader's copy never changes afterwards.

#include <mutex>

#include "wireless/wifi_network.h"

namespace airlatch {

class NetworkCache {
 public:
  struct Snapshot {
    bool apActive = false;
    NetworkList networks;
  };

  Snapshot snapshot() const {
    std::lock_guard lock(apStateLock_);
    return {apActive_, cachedNetworks_};
  }
  bool apActive() const {
    std::lock_guard lock(apStateLock_);
    return apActive_;
  }
  NetworkList networks() const {
    std::lock_guard lock(apStateLock_);
    return cachedNetworks_;
  }
  void setAPActive(bool active) {
    std::lock_guard lock(apStateLock_);
    apActive_ = active;
  }
  void storeNetworks(NetworkList networks) {
    std::lock_guard lock(apStateLock_);
    cachedNetworks_ = std::move(networks);
  }

 private:
  mutable std::mutex apStateLock_;
  bool apActive_ = false;
  NetworkList cachedNetworks_;
};

}  // namespace airlatch
