/*
 * Builds the portal's router around one shared Portal object, which holds a copy of
 * PortalServices. Each handler reads the request and calls the access point, probes, connector or
 * script runner. It then answers through render(), which gives the index or status page with a
 * message, or through writeJson(). Both connect paths take the same steps: stop the access point,
 * start NetworkManager, wait two seconds, then join. If joining fails they restart the access
 * point. If it succeeds they answer first and post connectDone later from a thread started by
 * startThread.
 */
#include "web/portal.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/version.h"
#include "base/json.h"
#include "base/logger.h"
#include "web/forms.h"
#include "web/page_data.h"
#include "web/recovery.h"
#include "web/static_files.h"

namespace airlatch::web {
namespace {

using std::chrono::seconds;

class Portal {
 public:
  explicit Portal(const PortalServices& services) : s_(services) {}

  void handleIndex(HttpResponse& response, const HttpRequest& request) {
    // "/" is registered as a prefix pattern, so every path without a route of its own arrives here
    // and is sent back to the root.
    if (request.path != "/") {
      redirect(response, request, "/", 302);
      return;
    }
    // Uses getNetworks() rather than rescanNetworks(), so opening the page does not trigger a
    // scan; handleScan does.
    PageData data = pageData(s_.accessPoint.getNetworks());
    if (data.Networks.empty()) {
      data.Message = "Keine Netzwerke gefunden. Klicke auf 'Neu scannen' zum Aktualisieren.";
      data.MessageType = "info";
    }
    render(response, "index.html", data, 200);
  }

  void handleScan(HttpResponse& response, const HttpRequest&) {
    PageData data = pageData(s_.accessPoint.rescanNetworks());
    if (data.Networks.empty()) {
      data.Message = "Keine Netzwerke gefunden";
      data.MessageType = "error";
    } else {
      // For example, three networks give "3 Netzwerke gefunden" with type "success".
      data.Message = fmt::format("{} Netzwerke gefunden", data.Networks.size());
      data.MessageType = "success";
    }
    render(response, "index.html", data, 200);
  }

  void handleStatus(HttpResponse& response, const HttpRequest&) {
    bool connected = s_.probes.isWifiConnected();
    PageData data;
    data.CurrentSSID = s_.probes.getCurrentSSID();
    std::string ip = s_.probes.getIPAddress();
    data.Version = kVersion;
    if (connected) {
      data.Message = fmt::format("Verbunden mit '{}' (IP: {})", data.CurrentSSID, ip);
      data.MessageType = "success";
    } else {
      data.Message = "Nicht verbunden";
      data.MessageType = "info";
    }
    render(response, "status.html", data, 200);
  }

  void handleConnect(HttpResponse& response, const HttpRequest& request) {
    if (request.method != "POST") {
      redirect(response, request, "/", 302);
      return;
    }
    std::string ssid = formValue(request, "ssid");
    std::string password = formValue(request, "password");
    std::string orientationField = formValue(request, "orientation");
    // Every refusal re-renders the index page with an error message and kRefusedStatus (400), and
    // the handler returns at once.
    auto refuse = [&](const std::string& message) {
      renderWithMessage(response, message, "error", kRefusedStatus);
    };
    if (ssid.empty()) return refuse("Bitte SSID auswählen");

    // -1 stands for "no orientation given"; the setup thread later runs the template script only
    // for values 0 to 3.
    std::int64_t orientation = -1;
    const auto& required = s_.activeTemplate.config.RequiredFields;
    // An empty orientation field is refused only when the active template lists "orientation"
    // among its RequiredFields. Otherwise it leaves the value at -1.
    bool orientationRequired =
        std::find(required.begin(), required.end(), "orientation") != required.end();
    if (orientationRequired && orientationField.empty()) {
      return refuse("Bitte Display-Ausrichtung auswählen");
    }
    if (!orientationField.empty()) {
      // A field that parses as an integer may still be out of range. For example, "5" passes this
      // check but is refused by the 0..3 test below.
      auto parsed = scanInteger(orientationField);
      if (!parsed) return refuse("Ungültige Display-Ausrichtung");
      if (*parsed < 0 || *parsed > 3)
        return refuse("Display-Ausrichtung muss zwischen 0 und 3 sein");
      orientation = *parsed;
    }

    // The access point must be down before NetworkManager can use the interface to join. The
    // two-second sleep gives the service time to come up before connectToWifi runs.
    s_.accessPoint.stopAccessPoint();
    log::line("Stelle sicher, dass NetworkManager läuft...");
    startNetworkManager();
    s_.clock.sleepFor(seconds(2));

    Status connected = s_.connector.connectToWifi(ssid, password);
    if (connected.failed()) {
      // The access point is restarted before the failure page is rendered, so the device offers
      // its own network again.
      s_.accessPoint.startAccessPoint();
      renderWithMessage(response, "Verbindung fehlgeschlagen: " + connected.text(), "error",
                        kConnectionFailedStatus);
      return;
    }
    std::string ip = s_.probes.getIPAddress();
    // The success page is written before the setup thread starts. The reply therefore does not
    // wait for the template script or the delayed signal.
    renderWithMessage(response,
                      fmt::format("Erfolgreich mit '{}' verbunden! (IP: {}) Setup läuft im "
                                  "Hintergrund. Dieses Fenster kann geschlossen werden.",
                                  ssid, ip),
                      "success", 200);
    // The lambda captures a copy of the services. Their reference members still point at the same
    // access point, clock and signal, so the work does not depend on this Portal object. An empty
    // pin is passed to the script.
    s_.startThread([services = s_, orientation] {
      if (orientation >= 0 && orientation <= 3) {
        services.scripts.executeTemplateScript(orientation, "");
      }
      services.clock.sleepFor(seconds(2));
      services.connectDone.post();
    });
  }

  void handleAPINetworks(HttpResponse& response, const HttpRequest& request) {
    // A rescan happens only when the query value is exactly "true"; any other value, or none,
    // returns the current list.
    NetworkList networks = queryValue(request, "rescan") == "true" ? s_.accessPoint.rescanNetworks()
                                                                   : s_.accessPoint.getNetworks();
    writeEncodedJson(response, 200, encodeNetworks(networks));
  }

  void handleAPIConnect(HttpResponse& response, const HttpRequest& request) {
    if (request.method != "POST") {
      plainTextError(response, 405, "Method not allowed");
      return;
    }
    std::string ssid, password;
    // The record binds the JSON fields "ssid" and "password" to the two locals, which
    // decodeFirstValue fills from the request body.
    json::JsonRecord record("ConnectRequest");
    record.text("ssid", &ssid).text("password", &password);
    if (Status decoded = json::decodeFirstValue(request.body, record); decoded.failed()) {
      plainTextError(response, 400, decoded.text());
      return;
    }
    s_.accessPoint.stopAccessPoint();
    startNetworkManager();
    s_.clock.sleepFor(seconds(2));
    Status connected = s_.connector.connectToWifi(ssid, password);
    if (connected.failed()) {
      s_.accessPoint.startAccessPoint();
      // Unlike the HTML form, which answers 502, a failed join is reported here as 400 with the
      // connector's error text.
      writeJson(response, 400, json::sortedObject({{"error", connected.text()}}));
      return;
    }
    writeJson(response, 200,
              json::sortedObject(
                  {{"ip", s_.probes.getIPAddress()}, {"ssid", ssid}, {"status", "connected"}}));
    // connectDone is posted three seconds after the JSON reply is written, from a separate thread.
    postLater(seconds(3));
  }

  void handleAPIStatus(HttpResponse& response, const HttpRequest&) {
    bool connected = s_.probes.isWifiConnected();
    std::string ssid = s_.probes.getCurrentSSID();
    std::string ip = s_.probes.getIPAddress();
    writeJson(response, 200,
              json::sortedObject(
                  {{"connected", connected}, {"ip", ip}, {"ssid", ssid}, {"version", kVersion}}));
  }

  void handleAPIExecuteScript(HttpResponse& response, const HttpRequest& request) {
    if (request.method != "POST") {
      plainTextError(response, 405, "Method not allowed");
      return;
    }
    std::int64_t orientation = 0;
    std::string pin;
    json::JsonRecord record("ExecuteScriptRequest");
    record.integer("orientation", &orientation).text("pin", &pin);
    if (Status decoded = json::decodeFirstValue(request.body, record); decoded.failed()) {
      plainTextError(response, 400, "Invalid request body: " + decoded.text());
      return;
    }
    // Values outside 0..3 are rejected before anything is stopped, so a bad request leaves the
    // access point running.
    if (orientation < 0 || orientation > 3) {
      plainTextError(response, 400, "orientation is required and must be 0-3");
      return;
    }
    // The access point is stopped whether or not the template has a script. Both outcomes answer
    // 200 with status "ok"; a missing script adds an explanatory message and note.
    s_.accessPoint.stopAccessPoint();
    const std::string& name = s_.activeTemplate.name;
    if (s_.scripts.executeTemplateScript(orientation, pin)) {
      writeJson(response, 200, json::sortedObject({{"status", "ok"}}));
    } else {
      log::print("Script nicht gefunden für Template '{}'", name);
      writeJson(
          response, 200,
          json::sortedObject(
              {{"message",
                fmt::format("Script nicht gefunden für Template '{}', AP gestoppt", name)},
               {"note", "Erstelle setup.sh im Template-Verzeichnis um ein Script auszuführen"},
               {"status", "ok"}}));
    }
    postLater(seconds(2));
  }

 private:
  // Shared base for every page: the given networks, the SSID probed right now and the build
  // version, with no message set.
  PageData pageData(NetworkList networks) {
    PageData data;
    data.Networks = std::move(networks);
    data.CurrentSSID = s_.probes.getCurrentSSID();
    data.Version = kVersion;
    return data;
  }

  void renderWithMessage(HttpResponse& response, const std::string& message,
                         const std::string& type, int status) {
    PageData data = pageData(s_.accessPoint.getNetworks());
    data.Message = message;
    data.MessageType = type;
    render(response, "index.html", data, status);
  }

  // A missing page name or a failed render is logged and turned into a plain-text 500. Status,
  // content type and body are set only after rendering succeeds, so a partly rendered page is
  // never sent.
  void render(HttpResponse& response, const std::string& page, const PageData& data, int status) {
    auto found = s_.pages.find(page);
    std::string html;
    Status rendered = found == s_.pages.end()
                          ? Status::error("template: no template \"" + page + "\" defined")
                          : found->second.render(toPageValue(data), html);
    if (rendered.failed()) {
      log::print("Template-Fehler: {}", rendered.text());
      plainTextError(response, 500, "Template-Fehler");
      return;
    }
    response.status = status;
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.body = std::move(html);
  }

  static void writeJson(HttpResponse& response, int status, const json::Value& value) {
    writeEncodedJson(response, status, json::encode(value));
  }

  // Takes already-encoded JSON, which lets handleAPINetworks pass encodeNetworks() output straight
  // through.
  static void writeEncodedJson(HttpResponse& response, int status, std::string encoded) {
    response.status = status;
    response.setHeader("Content-Type", "application/json");
    response.body = std::move(encoded);
  }

  void startNetworkManager() {
    s_.runner.run(makeCommand("systemctl", {"start", "NetworkManager"}));
  }

  void postLater(Clock::Duration delay) {
    // clock and done bind to the objects that the services reference, not to this Portal. The
    // thread only needs those objects to live until it posts.
    s_.startThread([&clock = s_.clock, &done = s_.connectDone, delay] {
      clock.sleepFor(delay);
      done.post();
    });
  }

  // A copy of the services; its reference members refer to objects owned by the caller.
  PortalServices s_;
};

}  // namespace

Router makePortalRouter(const PortalServices& services) {
  // The Portal is shared by all route lambdas and lives as long as any of the router's handlers.
  auto portal = std::make_shared<Portal>(services);
  // Turns a Portal member function into a handler wrapped by recoveryMiddleware. An exception from
  // any handler then becomes a plain-text 500.
  auto route = [portal](void (Portal::*method)(HttpResponse&, const HttpRequest&)) {
    return recoveryMiddleware([portal, method](HttpResponse& response, const HttpRequest& request) {
      ((*portal).*method)(response, request);
    });
  };
  Router router;
  router.handle("/", route(&Portal::handleIndex));
  router.handle("/scan", route(&Portal::handleScan));
  router.handle("/connect", route(&Portal::handleConnect));
  router.handle("/status", route(&Portal::handleStatus));
  router.handle("/api/networks", route(&Portal::handleAPINetworks));
  router.handle("/api/connect", route(&Portal::handleAPIConnect));
  router.handle("/api/status", route(&Portal::handleAPIStatus));
  router.handle("/api/execute-script", route(&Portal::handleAPIExecuteScript));
  // The static tree is registered under a prefix pattern, so it takes every path below "/static/".
  router.handle("/static/", recoveryMiddleware(staticFilesHandler(services.tree)));
  return router;
}

}  // namespace airlatch::web
