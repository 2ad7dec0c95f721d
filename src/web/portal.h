#pragma once
// The captive portal's routes: the HTML pages, the JSON API and the static tree. Handlers
// are thin; the work is done by the access point, the probes, the connector and the
// script runner they are given.

#include <functional>
#include <string>

#include "accesspoint/access_point.h"
#include "app/completion_signal.h"
#include "app/config.h"
#include "base/clock.h"
#include "base/command_runner.h"
#include "connect/wifi_connector.h"
#include "pages/page.h"
#include "templates/script_runner.h"
#include "templates/template_selection.h"
#include "web/http.h"
#include "web/router.h"
#include "wireless/probes.h"

namespace airlatch::web {

struct PortalServices {
  const Config& config;
  const ActiveTemplate& activeTemplate;
  const pages::PageSet& pages;
  const EmbeddedTree& tree;
  AccessPoint& accessPoint;
  Probes& probes;
  WifiConnector& connector;
  ScriptRunner& scripts;
  CommandRunner& runner;
  Clock& clock;
  CompletionSignal& connectDone;
  /// Runs work that outlives the request (the setup thread, the delayed posts).
  std::function<void(std::function<void()>)> startThread;
};

/// Status of the rendered setup page when the form is refused (missing or bad fields).
inline constexpr int kRefusedStatus = 400;
/// Status of the rendered setup page when joining the network failed.
inline constexpr int kConnectionFailedStatus = 502;

/// The nine routes, each wrapped in the recovery layer.
Router makePortalRouter(const PortalServices& services);

}  // namespace airlatch::web
