#pragma once
// Moves the wireless interface between NetworkManager (client link) and the access point.
// Neither direction fails: every command's result is ignored.

#include "app/config.h"
#include "base/clock.h"
#include "base/command_runner.h"

namespace airlatch {

class InterfaceHandover {
 public:
  InterfaceHandover(const Config& config, CommandRunner& runner, Clock& clock)
      : config_(config), runner_(runner), clock_(clock) {}
  virtual ~InterfaceHandover() = default;

  /// Disconnects and unmanages the interface, ends any wpa_supplicant naming it, waits 500 ms.
  virtual void disableNetworkManagerForInterface();
  /// Lets NetworkManager manage the interface again, waits 500 ms. Does not connect it.
  virtual void enableNetworkManagerForInterface();

 private:
  const Config& config_;
  CommandRunner& runner_;
  Clock& clock_;
};

}  // namespace airlatch
