#pragma once
// The WPA2 access point: hostapd on the radio, dnsmasq for addresses and a catch-all DNS,
// both started from generated files and ended again by name patterns. Also serves the
// network list while the access point holds the interface.
//
// Start, stop and rescan are serialised against each other (two phones pressing "rescan"
// at once never interleave daemon kills and starts); the shared state is guarded by the
// NetworkCache's own lock.

#include <mutex>
#include <string>

#include "accesspoint/handover.h"
#include "app/config.h"
#include "base/clock.h"
#include "base/command_runner.h"
#include "base/status.h"
#include "wireless/network_cache.h"
#include "wireless/scanner.h"

namespace airlatch {

struct AccessPointFiles {
  std::string hostapdConf = "/tmp/hostapd.conf";
  std::string dnsmasqConf = "/tmp/dnsmasq.conf";
};

class AccessPoint {
 public:
  AccessPoint(const Config& config, CommandRunner& runner, Clock& clock, Scanner& scanner,
              InterfaceHandover& handover, NetworkCache& cache, AccessPointFiles files = {});
  virtual ~AccessPoint() = default;

  /// Scans, takes the interface from NetworkManager, writes both files and starts both
  /// daemons. Fails only when a file cannot be written or a daemon does not start; nothing
  /// done before is undone then, and the active flag keeps its earlier value.
  virtual Status startAccessPoint();

  /// Ends both daemons, clears the interface and gives it back to NetworkManager. Never
  /// fails; runs the same steps whether or not an access point runs.
  virtual void stopAccessPoint();

  /// The cached list while the access point runs and the list is not empty; a live scan
  /// otherwise (not stored).
  virtual NetworkList getNetworks();

  /// A fresh scan stored in the cache. While the access point runs it is taken down for the
  /// scan and started again from the same files.
  virtual NetworkList rescanNetworks();

 private:
  void assignAddress();

  const Config& config_;
  CommandRunner& runner_;
  Clock& clock_;
  Scanner& scanner_;
  InterfaceHandover& handover_;
  NetworkCache& cache_;
  AccessPointFiles files_;
  std::mutex operationLock_;
};

}  // namespace airlatch
