/*
 * Tests the pages template engine. Page::parse compiles a source and fails, naming the page and
 * line, on unsupported syntax or on an action placed where no escaping rule applies. render writes
 * output for a PageValue built from records, lists and texts. The supported subset is field
 * output, if with else if and else on truthiness or on eq against a text, range over lists, and
 * comments. Escaping depends on where an action sits: element text, quoted or unquoted attribute
 * values, URL attributes and title each have their own rule.
 */
#include <gtest/gtest.h>

#include "pages/page.h"

namespace airlatch::pages {
namespace {

// Covers each truthiness case: a non-empty text, an empty text, a non-empty list of records and an
// empty list.
PageValue sampleData() {
  PageValue::List networks{
      PageValue::Record{{"SSID", "Home"}, {"Signal", "85%"}, {"Security", "WPA2"}},
      PageValue::Record{{"SSID", "Cafe"}, {"Signal", "40%"}, {"Security", ""}},
  };
  return PageValue::Record{
      {"Message", "Hallo"},   {"MessageType", "error"},    {"Empty", ""},
      {"Networks", networks}, {"None", PageValue::List{}}, {"Version", "1.0.30"}};
}

// Returns a fixed text on parse failure, so a broken source also fails the expected-output
// comparison.
std::string render(const std::string& source, const PageValue& data = sampleData()) {
  auto page = Page::parse("test.html", source);
  EXPECT_TRUE(page.isOk()) << page.status().text();
  if (!page.isOk()) return "<parse failed>";
  std::string out;
  Status status = page.value().render(data, out);
  EXPECT_TRUE(status.isOk()) << status.text();
  return out;
}

TEST(PageEngine, Constructs) {
  // if is false for an empty text and for an empty list. Inside range, fields are looked up on the
  // current record, so .SSID names each network's field.
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"plain text", "<p>x</p>", "<p>x</p>"},
      {"field", "<p>{{.Message}}</p>", "<p>Hallo</p>"},
      {"spaces inside action", "{{ .Version }}", "1.0.30"},
      {"if true", "{{if .Message}}yes{{end}}", "yes"},
      {"if empty text", "{{if .Empty}}yes{{end}}", ""},
      {"if empty list", "{{if .None}}yes{{else}}no{{end}}", "no"},
      {"eq chain first",
       "{{if eq .MessageType \"success\"}}S{{else if eq .MessageType \"error\"}}E{{else}}I{{end}}",
       "E"},
      {"eq chain else",
       "{{if eq .Empty \"success\"}}S{{else if eq .Empty \"error\"}}E{{else}}I{{end}}", "I"},
      {"range", "{{range .Networks}}[{{.SSID}} {{.Signal}}{{if .Security}} 🔒{{end}}]{{end}}",
       "[Home 85% 🔒][Cafe 40%]"},
      {"range over empty", "a{{range .None}}x{{end}}b", "ab"},
      {"comment", "a{{/* note */}}b", "ab"},
      {"nested if in range",
       "{{range .Networks}}{{if eq .Security \"WPA2\"}}{{.SSID}}{{end}}{{end}}", "Home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render(c.source), c.expected);
  }
}

TEST(PageEngine, ParseErrorsNameThePageAndLine) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;
  } cases[] = {
      {"unclosed action", "a\n{{.Message", "template: p.html:2: unclosed action"},
      {"missing end", "{{if .Message}}\nx", "template: p.html:1: if without {{end}}"},
      {"stray end", "x\n\n{{end}}", "template: p.html:3: unexpected {{end}}"},
      {"unknown function", "{{printf \"%s\" .Message}}",
       "template: p.html:1: unsupported action {{printf \"%s\" .Message}}"},
      {"pipeline", "{{.Message | html}}", "template: p.html:1: bad field name .Message | html"},
      {"trim marker", "{{- .Message}}", "template: p.html:1: unsupported action {{- .Message}}"},
      {"range without end", "{{range .Networks}}", "template: p.html:1: range without {{end}}"},
      {"eq without text", "{{if eq .Message}}x{{end}}",
       "template: p.html:1: eq needs a field and a text"},
      {"empty action", "{{ }}", "template: p.html:1: missing value for command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = Page::parse("p.html", c.source);
    ASSERT_FALSE(page.isOk());
    EXPECT_EQ(page.status().text(), c.error);
  }
}

// Each source puts an action in script, style, a comment, a tag or attribute name, an event
// handler or a style attribute, or lets if branches or a range body end in a different place.
// Parse refuses all of these, so render never meets them.
TEST(PageEngine, UnsafePlacesAreRefusedAtParseTime) {
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"script", "<script>var s = '{{.Message}}';</script>"},
      {"style", "<style>p { color: {{.Message}} }</style>"},
      {"comment", "<!-- {{.Message}} -->"},
      {"tag name", "<p{{.Message}}>"},
      {"attribute name", "<p {{.Message}}=1>"},
      {"event handler", "<button onclick=\"go('{{.Message}}')\">"},
      {"style attribute", "<p style=\"color: {{.Message}}\">"},
      {"if ending in other places", "{{if .Message}}<a href=\"{{else}}<b>{{end}}x\">"},
      {"range ending in a tag", "{{range .Networks}}<option {{end}}>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Page::parse("p.html", c.source).isOk());
  }
}

// Element text and quoted values turn <, >, & and both quotes into entities. Unquoted values also
// escape spaces and =. Invalid UTF-8 becomes U+FFFD in every place checked.
TEST(PageEngine, EscapesByPlace) {
  const std::vector<std::string> hostile{"<script>alert(1)</script>",
                                         "\"><img src=x onerror=alert(1)>",
                                         "' onfocus='alert(1)",
                                         "javascript:alert(1)",
                                         "&amp;",
                                         "Café 📶",
                                         "bad\xFF"
                                         "byte"};
  struct Place {
    const char* name;
    std::string source;
    std::vector<std::string> expected;
  } places[] = {
      {"element text",
       "<p>{{.V}}</p>",
       {"<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>",
        "<p>&#34;&gt;&lt;img src=x onerror=alert(1)&gt;</p>", "<p>&#39; onfocus=&#39;alert(1)</p>",
        "<p>javascript:alert(1)</p>", "<p>&amp;amp;</p>", "<p>Café 📶</p>",
        "<p>bad\xEF\xBF\xBD"
        "byte</p>"}},
      {"double-quoted value",
       "<option value=\"{{.V}}\">",
       {"<option value=\"&lt;script&gt;alert(1)&lt;/script&gt;\">",
        "<option value=\"&#34;&gt;&lt;img src=x onerror=alert(1)&gt;\">",
        "<option value=\"&#39; onfocus=&#39;alert(1)\">", "<option value=\"javascript:alert(1)\">",
        "<option value=\"&amp;amp;\">", "<option value=\"Café 📶\">",
        "<option value=\"bad\xEF\xBF\xBD"
        "byte\">"}},
      {"single-quoted value",
       "<p class='{{.V}}'>",
       {"<p class='&lt;script&gt;alert(1)&lt;/script&gt;'>",
        "<p class='&#34;&gt;&lt;img src=x onerror=alert(1)&gt;'>",
        "<p class='&#39; onfocus=&#39;alert(1)'>", "<p class='javascript:alert(1)'>",
        "<p class='&amp;amp;'>", "<p class='Café 📶'>",
        "<p class='bad\xEF\xBF\xBD"
        "byte'>"}},
      {"unquoted value",
       "<p class={{.V}}>",
       {"<p class=&lt;script&gt;alert(1)&lt;/script&gt;>",
        "<p class=&#34;&gt;&lt;img&#32;src&#61;x&#32;onerror&#61;alert(1)&gt;>",
        "<p class=&#39;&#32;onfocus&#61;&#39;alert(1)>", "<p class=javascript:alert(1)>",
        "<p class=&amp;amp;>", "<p class=Café&#32;📶>",
        "<p class=bad\xEF\xBF\xBD"
        "byte>"}},
      {"url attribute",
       "<a href=\"{{.V}}\">",
       {"<a href=\"%3Cscript%3Ealert(1)%3C/script%3E\">", "", "", "<a href=\"#ZgotmplZ\">",
        "<a href=\"&amp;amp;\">", "<a href=\"Caf%C3%A9%20%F0%9F%93%B6\">", ""}},
      {"title",
       "<title>{{.V}}</title>",
       {"<title>&lt;script&gt;alert(1)&lt;/script&gt;</title>", "", "", "", "", "", ""}},
  };
  for (const auto& place : places) {
    for (size_t i = 0; i < hostile.size(); ++i) {
      // An empty expected entry means that pair of text and place is not checked.
      if (place.expected[i].empty()) continue;
      SCOPED_TRACE(std::string(place.name) + " / " + hostile[i]);
      EXPECT_EQ(render(place.source, PageValue::Record{{"V", hostile[i]}}), place.expected[i]);
    }
  }
}

// With true, the scheme is checked: http(s), mailto and relative paths pass, while javascript: in
// any case, or data:, becomes the marker. A colon after a slash is not read as a scheme. With
// false, only percent-encoding is done.
TEST(PageEngine, UrlSchemes) {
  EXPECT_EQ(escapeUrl("https://example.com/a b", true), "https://example.com/a%20b");
  EXPECT_EQ(escapeUrl("mailto:x@y", true), "mailto:x@y");
  EXPECT_EQ(escapeUrl("JavaScript:alert(1)", true), "#ZgotmplZ");
  EXPECT_EQ(escapeUrl("data:text/html,x", true), "#ZgotmplZ");
  EXPECT_EQ(escapeUrl("/static/a:b", true), "/static/a:b");
  EXPECT_EQ(escapeUrl("javascript:alert(1)\"<", false), "javascript:alert(1)%22%3C");
}

// Render stops at the first missing field and returns an error naming it, leaving the text written
// before that field in out.
TEST(PageEngine, RenderErrors) {
  auto page = Page::parse("p.html", "a{{.Missing}}b");
  ASSERT_TRUE(page.isOk());
  std::string out;
  Status status = page.value().render(sampleData(), out);
  EXPECT_EQ(status.text(), "template: p.html:1: can't evaluate field .Missing");
  EXPECT_EQ(out, "a");
}

}  // namespace
}  // namespace airlatch::pages
