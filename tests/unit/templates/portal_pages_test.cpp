/*
 * Renders the compiled-in portal templates and checks the HTML they produce. Both templates must
 * load exactly their two pages. The index page must list one option per network plus a
 * placeholder. Message boxes and status icons must follow the message type, and markup in network
 * names or messages must come out escaped. PageData is built by position as networks, message,
 * message type, current SSID and version. The last test feeds loadPages a hand-built tree to show
 * that an unparsable page, or a template without pages, makes loading fail with a prefixed
 * message.
 */
#include <gtest/gtest.h>

#include "templates/page_loading.h"
#include "web/page_data.h"

namespace airlatch {
namespace {

// Loads the whole page set for one template, then renders a single page into a string. A failed
// load is recorded as a test failure and returns an empty string, so the caller's find checks fail
// rather than touching a missing set.
std::string renderPage(const std::string& templateName, const std::string& page,
                       const PageData& data) {
  auto set = loadPages(EmbeddedTree::compiledIn(), templateName);
  EXPECT_TRUE(set.isOk()) << set.status().text();
  if (!set.isOk()) return {};
  std::string out;
  Status status = set.value().at(page).render(toPageValue(data), out);
  EXPECT_TRUE(status.isOk()) << status.text();
  return out;
}

// Counts overlapping hits, because each search restarts one character after the previous hit: "aa"
// is found twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

// Covers a secured network with a percentage signal, an open one with empty security, and a
// non-ASCII name with a raw negative signal and WEP.
const NetworkList kMany{{"Home", "85%", "WPA2"}, {"Cafe", "40%", ""}, {"Büro 📶", "-60", "WEP"}};

TEST(PortalPages, BothTemplatesLoadTheirTwoPages) {
  for (const char* name : {"default", "lumenboard"}) {
    SCOPED_TRACE(name);
    auto set = loadPages(EmbeddedTree::compiledIn(), name);
    ASSERT_TRUE(set.isOk()) << set.status().text();
    EXPECT_EQ(set.value().size(), 2u);
    EXPECT_TRUE(set.value().count("index.html"));
    EXPECT_TRUE(set.value().count("status.html"));
  }
}

TEST(PortalPages, IndexListsTheNetworks) {
  for (const char* name : {"default", "lumenboard"}) {
    for (const NetworkList& networks : {NetworkList{}, NetworkList{kMany[0]}, kMany}) {
      SCOPED_TRACE(std::string(name) + " with " + std::to_string(networks.size()));
      std::string page = renderPage(name, "index.html", {networks, "", "", "", "1.0.30"});
      // The placeholder is an option with an empty value, so 0, 1 and 3 networks expect 1, 2 and 4
      // options.
      EXPECT_EQ(count(page, "<option value="), networks.size() + 1);
      EXPECT_NE(page.find("<option value=\"\">-- Netzwerk auswählen --</option>"),
                std::string::npos);
      EXPECT_NE(page.find("airlatch v1.0.30"), std::string::npos);
      // An empty message renders no message box at all.
      EXPECT_EQ(page.find("class=\"message"), std::string::npos);
      if (networks.size() == 3) {
        // The lock follows any non-empty security string, WPA2 and WEP alike. The signal text is
        // shown in parentheses exactly as given.
        EXPECT_NE(page.find("<option value=\"Home\">Home (85%) 🔒</option>"), std::string::npos);
        EXPECT_NE(page.find("<option value=\"Cafe\">Cafe (40%)</option>"), std::string::npos);
        EXPECT_NE(page.find(">Büro 📶 (-60) 🔒</option>"), std::string::npos);
      }
    }
  }
}

TEST(PortalPages, MessageBoxCarriesItsType) {
  for (const char* type : {"success", "error", "info"}) {
    SCOPED_TRACE(type);
    std::string plain = renderPage("default", "index.html", {{}, "Hallo", type, "", "1"});
    EXPECT_NE(
        plain.find(std::string("<div class=\"message ") + type + "\" role=\"alert\">Hallo</div>"),
        std::string::npos);
    // Only the lumenboard box carries an id attribute, so the expected fragment differs per
    // template.
    std::string lumen = renderPage("lumenboard", "index.html", {{}, "Hallo", type, "", "1"});
    EXPECT_NE(lumen.find(std::string("<div class=\"message ") + type +
                         "\" id=\"message\" role=\"alert\">Hallo</div>"),
              std::string::npos);
  }
}

TEST(PortalPages, CurrentNetworkOnlyOnTheDefaultPage) {
  // The current SSID is shown only by the default template, and only when it is non-empty.
  std::string withSSID = renderPage("default", "index.html", {{}, "", "", "Home", "1"});
  EXPECT_NE(withSSID.find("Aktuell verbunden</small><strong>Home</strong>"), std::string::npos);
  EXPECT_EQ(renderPage("default", "index.html", {{}, "", "", "", "1"}).find("Aktuell verbunden"),
            std::string::npos);
  EXPECT_EQ(
      renderPage("lumenboard", "index.html", {{}, "", "", "Home", "1"}).find("Aktuell verbunden"),
      std::string::npos);
}

TEST(PortalPages, StatusIconFollowsTheMessageType) {
  struct Case {
    const char* type;
    const char* icon;
  } cases[] = {
      {"success", "✅"}, {"error", "❌"}, {"info", "ℹ️"}, {"other", "ℹ️"}, {"", "ℹ️"}};
  for (const char* name : {"default", "lumenboard"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + " " + c.type);
      std::string page = renderPage(name, "status.html", {{}, "Nicht verbunden", c.type, "", "1"});
      EXPECT_NE(page.find(std::string("<div class=\"icon\">") + c.icon + "</div>"),
                std::string::npos);
      EXPECT_NE(page.find("Nicht verbunden</div>"), std::string::npos);
      EXPECT_NE(page.find("<a class=\"button\" href=\"/\">Zur Konfiguration</a>"),
                std::string::npos);
    }
  }
}

TEST(PortalPages, HostileNamesStayText) {
  NetworkList hostile{{"<script>alert(1)</script>", "1%", ""},
                      {"\"><img src=x onerror=alert(1)>", "2%", ""},
                      {"' autofocus onfocus='alert(1)", "3%", ""},
                      {"javascript:alert(1)", "4%", ""}};
  for (const char* name : {"default", "lumenboard"}) {
    SCOPED_TRACE(name);
    std::string page =
        renderPage(name, "index.html", {hostile, "<b>x</b>", "error\" onmouseover=\"x", "", "1"});
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("' autofocus"), std::string::npos);
    EXPECT_EQ(page.find("<b>x</b>"), std::string::npos);
    EXPECT_EQ(page.find("\" onmouseover"), std::string::npos);
    // What must appear instead is the entity-escaped name inside the value attribute.
    EXPECT_NE(page.find("<option value=\"&lt;script&gt;alert(1)&lt;/script&gt;\">"),
              std::string::npos);
  }
}

TEST(PageLoading, BrokenOrMissingPagesAreFatal) {
  // One template has a page with an unclosed action; the other has only template.json and no HTML
  // page.
  EmbeddedTree tree({{"templates/broken/index.html", "<p>{{.Message</p>"},
                     {"templates/empty/template.json", "{}"}});
  auto broken = loadPages(tree, "broken");
  ASSERT_FALSE(broken.isOk());
  EXPECT_EQ(broken.status().text(),
            "Fehler beim Laden der Templates aus 'templates/broken/*.html': template: "
            "index.html:1: unclosed action");
  auto empty = loadPages(tree, "empty");
  ASSERT_FALSE(empty.isOk());
  // rfind at position 0 pins only the prefix of the error for the page-less template, not the rest
  // of its text.
  EXPECT_EQ(empty.status().text().rfind(
                "Fehler beim Laden der Templates aus 'templates/empty/*.html': ", 0),
            0u);
}

}  // namespace
}  // namespace airlatch
