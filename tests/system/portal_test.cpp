// The portal's pages and API, served by the whole binary in its harness.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/service_harness.h"

namespace airlatch {
namespace {

using std::chrono::seconds;

// Builds one part per field, separated by the fixed boundary that kMultipart announces. For
// example, {{"password","x"}} yields one part followed by the closing "--B0undary--".
std::string multipart(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--B0undary\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
            "\r\n";
  }
  return body + "--B0undary--\r\n";
}
const std::string kMultipart = "Content-Type: multipart/form-data; boundary=B0undary\r\n";
const std::string kJson = "Content-Type: application/json\r\n";

// Each test gets its own harness as a fixture member, and with it a fresh directory, port and fake
// state.
class Portal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ServiceHarness::available()) GTEST_SKIP() << "needs root for namespaces";
  }
  // The log line can appear before the socket answers, so the method then polls /api/status up to
  // 200 times at 25 ms, about 5 s. It fails only if no 200 arrives in that time.
  void startPortal(const std::string& extraConfig = "") {
    harness_.setConfig(harness_.configWith(extraConfig));
    harness_.start({"-start-ap"});
    ASSERT_TRUE(harness_.waitForLog("Webserver gestartet"));
    for (int i = 0; i < 200; ++i) {
      if (testing::request(harness_.port(), "GET", "/api/status").status == 200) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "portal did not answer";
  }
  testing::RawResponse get(const std::string& target, const std::string& headers = {}) {
    return testing::request(harness_.port(), "GET", target, "", headers);
  }
  testing::RawResponse post(const std::string& target, const std::string& body,
                            const std::string& headers) {
    return testing::request(harness_.port(), "POST", target, body, headers);
  }
  // The search restarts one character after each hit, so overlapping occurrences are counted too.
  size_t count(const std::string& text) {
    std::string log = harness_.log();
    size_t n = 0;
    for (size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }

  testing::ServiceHarness harness_;
};

// Each probe path is sent with a foreign Host header and must be redirected to the portal root
// with the same short body.
TEST_F(Portal, CaptiveProbesAndPagesAndApi) {
  startPortal();
  for (const char* probe :
       {"/generate_204", "/hotspot-detect.html", "/connecttest.txt", "/canonical.html"}) {
    SCOPED_TRACE(probe);
    auto answer = get(probe, "Host: connectivitycheck.gstatic.com\r\n");
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.headers["location"], "/");
    EXPECT_EQ(answer.body, "<a href=\"/\">Found</a>.\n\n");
  }
  auto index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
  // Options come from the harness's state/networks rows. Only the secured network carries the lock
  // sign.
  EXPECT_NE(index.body.find("<option value=\"Home\">Home (-48) 🔒</option>"), std::string::npos);
  EXPECT_NE(index.body.find("<option value=\"Cafe\">Cafe (-70)</option>"), std::string::npos);

  auto networks = get("/api/networks");
  EXPECT_EQ(networks.headers["content-type"], "application/json");
  EXPECT_EQ(networks.body,
            "[{\"SSID\":\"Home\",\"Signal\":\"-48\",\"Security\":\"WPA2\"},"
            "{\"SSID\":\"Cafe\",\"Signal\":\"-70\",\"Security\":\"\"}]\n");
  get("/api/networks?rescan=TRUE");
  EXPECT_EQ(count("Rescan: Stoppe AP kurz"), 0u);
  get("/api/networks?rescan=true");
  EXPECT_EQ(count("Rescan: Stoppe AP kurz"), 1u);

  auto status = get("/api/status");
  EXPECT_EQ(status.body,
            "{\"connected\":false,\"ip\":\"\",\"ssid\":\"\",\"version\":\"1.0.30\"}\n");
  auto statusPage = get("/status");
  EXPECT_NE(statusPage.body.find("Nicht verbunden"), std::string::npos);
  // A GET on the form's POST target redirects, while a wrong method on the API answers 405.
  EXPECT_EQ(get("/connect").status, 302);
  EXPECT_EQ(testing::request(harness_.port(), "PUT", "/api/connect").status, 405);
  auto empty = post("/api/connect", "", kJson);
  EXPECT_EQ(empty.status, 400);
  EXPECT_EQ(empty.headers["content-type"], "text/plain; charset=utf-8");

  auto noSSID = post("/connect", multipart({{"password", "x"}}), kMultipart);
  EXPECT_EQ(noSSID.status, 400);
  EXPECT_NE(noSSID.body.find("Bitte SSID auswählen"), std::string::npos);
  // A refused form must not stop the access point, so its stop line stays absent.
  EXPECT_EQ(count("Stoppe Access Point..."), 0u);
  harness_.signal(SIGTERM);
  EXPECT_EQ(harness_.waitForExit(), 0);
}

TEST_F(Portal, OrientationRefusalsLeaveTheAccessPointUp) {
  harness_.setConfig("");
  startPortal(",\"template_name\":\"lumenboard\"");
  struct Case {
    std::string orientation;
    std::string message;
  } cases[] = {{"", "Bitte Display-Ausrichtung auswählen"},
               {"abc", "Ungültige Display-Ausrichtung"},
               {"4", "Display-Ausrichtung muss zwischen 0 und 3 sein"},
               {"-1", "Display-Ausrichtung muss zwischen 0 und 3 sein"}};
  // An empty orientation case leaves the field out entirely, and each refusal text must appear
  // inside the alert div.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    std::vector<std::pair<std::string, std::string>> fields{{"ssid", "Home"}, {"password", "x"}};
    if (!c.orientation.empty()) fields.emplace_back("orientation", c.orientation);
    auto answer = post("/connect", multipart(fields), kMultipart);
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find("id=\"message\" role=\"alert\">" + c.message + "</div>"),
              std::string::npos);
  }
  EXPECT_EQ(count("Stoppe Access Point..."), 0u);
  harness_.signal(SIGTERM);
  EXPECT_EQ(harness_.waitForExit(), 0);
}

TEST_F(Portal, WrongPassphraseBringsTheAccessPointBack) {
  startPortal();
  auto answer =
      post("/connect", multipart({{"ssid", "Home"}, {"password", "not-it-1"}}), kMultipart);
  EXPECT_EQ(answer.status, 502);
  EXPECT_NE(answer.body.find("Verbindung fehlgeschlagen: falsches Passwort für &#39;Home&#39;"),
            std::string::npos);
  // Two start lines are expected: the initial one and the restart after the failed connect. The
  // wrong passphrase must not reach the log.
  EXPECT_EQ(count("Starte Access Point: Harness-AP"), 2u);
  EXPECT_EQ(harness_.log().find("not-it-1"), std::string::npos);
  harness_.signal(SIGTERM);
  EXPECT_EQ(harness_.waitForExit(), 0);
}

TEST_F(Portal, SuccessfulConnectRunsTheScriptThenMonitors) {
  // ${AIRLATCH_PIN-unset} prints "unset" only when the variable is absent, not when it is empty.
  // The expected "o=1 pin=unset" therefore shows that the orientation was passed and no pin was
  // set.
  harness_.installDiskScript("lumenboard",
                             "echo \"o=$AIRLATCH_ORIENTATION pin=${AIRLATCH_PIN-unset}\" > " +
                                 harness_.path("script-ran") + "\n");
  startPortal(",\"template_name\":\"lumenboard\"");
  auto answer = post(
      "/connect", multipart({{"ssid", "Home"}, {"password", "home-secret"}, {"orientation", "1"}}),
      kMultipart);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("Erfolgreich mit &#39;Home&#39; verbunden!"), std::string::npos);
  ASSERT_TRUE(harness_.waitForLog("Monitor-Modus aktiv - überwache", seconds(30)));
  EXPECT_EQ(harness_.readFile("script-ran"), "o=1 pin=unset\n");
  std::string log = harness_.log();
  // The setup script's success is logged before monitor mode begins.
  EXPECT_LT(log.find("Template-Script erfolgreich ausgeführt"), log.find("Monitor-Modus aktiv"));
  EXPECT_EQ(log.find("home-secret"), std::string::npos);
  EXPECT_EQ(log.find("harness@1234"), std::string::npos);
  // After a completed session the service manager can still stop the service.
  harness_.signal(SIGTERM);
  // Here SIGTERM is expected to end the run with 143 through exited()'s mapping, while tests that
  // signal during the portal session expect 0.
  EXPECT_EQ(harness_.waitForExit(), 128 + SIGTERM);
}

TEST_F(Portal, ApiConnectAnswersThenEndsTheSession) {
  startPortal();
  // A failed API connect answers 400 with a JSON error, where the form route answered 502 with a
  // page.
  auto failed = post("/api/connect", "{\"SSID\":\"Home\",\"password\":\"nope-nope\"}", kJson);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.body, "{\"error\":\"falsches Passwort für 'Home'\"}\n");
  // Lower-case "ssid" is accepted just as "SSID" was, and text after the JSON object does not
  // cause a rejection.
  auto ok = post("/api/connect", "{\"ssid\":\"Cafe\",\"password\":\"\"} trailing", kJson);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{\"ip\":\"\",\"ssid\":\"Cafe\",\"status\":\"connected\"}\n");
  EXPECT_TRUE(harness_.waitForLog("Monitor-Modus aktiv - überwache", seconds(30)));
}

TEST_F(Portal, ExecuteScriptBodies) {
  startPortal(",\"template_name\":\"lumenboard\"");
  struct Case {
    std::string body;
    int status;
    std::string answerStart;
  } cases[] = {
      {"{\"orientation\":\"2\"}", 400, "Invalid request body: json: cannot unmarshal string"},
      {"{\"orientation\":1.5}", 400, "Invalid request body: "},
      {"{\"orientation\":4}", 400, "orientation is required and must be 0-3\n"},
      {"", 400, "Invalid request body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = post("/api/execute-script", c.body, kJson);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body.rfind(c.answerStart, 0), 0u) << answer.body;
  }
  EXPECT_EQ(get("/api/execute-script").status, 405);
  EXPECT_EQ(count("Stoppe Access Point..."), 0u);
  // The capitalised key is accepted, and the pin value must not appear in the log.
  auto accepted = post("/api/execute-script", "{\"Orientation\":2,\"pin\":\"12 34\"}", kJson);
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.body, "{\"status\":\"ok\"}\n");
  EXPECT_TRUE(harness_.waitForLog("Monitor-Modus aktiv - überwache", seconds(30)));
  EXPECT_EQ(harness_.log().find("12 34"), std::string::npos);
}

}  // namespace
}  // namespace airlatch
