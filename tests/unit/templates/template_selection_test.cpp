/*
 * Checks EmbeddedTree's path rules, listing, reading and globbing, then how selectTemplate picks a
 * template directory and loads its template.json. sampleTree holds two valid templates, one whose
 * required_fields has the wrong JSON type, one directory without template.json, and a loose file
 * beside them. selectTemplate replaces any name that is not an existing directory with default and
 * logs a warning. It uses default settings when template.json is missing or malformed, and fails
 * only when default itself is absent. In each tested case its last log line names the template in
 * use.
 */
#include "templates/template_selection.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace airlatch {
namespace {

EmbeddedTree sampleTree() {
  return EmbeddedTree({
      {"templates/default/template.json", R"({"name":"default","required_fields":[]})"},
      {"templates/default/index.html", "<p>default</p>"},
      {"templates/lumenboard/template.json",
       R"({"name":"lumenboard","required_fields":["orientation"]})"},
      {"templates/lumenboard/index.html", "<p>lumenboard</p>"},
      {"templates/broken/template.json", R"({"required_fields":"orientation"})"},
      {"templates/bare/index.html", "<p>bare</p>"},
      {"templates/README.md", "format"},
  });
}

// Valid paths are "." or slash-separated names with no empty, "." or ".." part and no leading or
// trailing slash.
TEST(EmbeddedTree, ValidatesPaths) {
  struct Case {
    const char* path;
    bool valid;
  } cases[] = {{".", true},
               {"templates", true},
               {"templates/default", true},
               {"", false},
               {"/templates", false},
               {"templates/", false},
               {"templates//x", false},
               {"templates/./x", false},
               {"templates/../x", false},
               {"..", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(EmbeddedTree::isValidPath(c.path), c.valid);
  }
}

TEST(EmbeddedTree, ListsReadsAndGlobs) {
  EmbeddedTree tree = sampleTree();
  auto root = tree.list(".");
  ASSERT_TRUE(root.isOk());
  // The root lists a single directory entry.
  ASSERT_EQ(root.value().size(), 1u);
  EXPECT_EQ(root.value()[0].name, "templates");
  EXPECT_TRUE(root.value()[0].isDirectory);

  auto templates = tree.list("templates");
  ASSERT_TRUE(templates.isOk());
  std::vector<std::string> names;
  for (const auto& entry : templates.value()) names.push_back(entry.name);
  // Entries come back sorted by name, with files and directories mixed.
  EXPECT_EQ(names,
            (std::vector<std::string>{"README.md", "bare", "broken", "default", "lumenboard"}));

  EXPECT_EQ(tree.read("templates/default/index.html").value(), "<p>default</p>");
  // Reading a directory, reading a missing file, listing a file, and any path with ".." all fail.
  EXPECT_FALSE(tree.read("templates/default").isOk());
  EXPECT_FALSE(tree.read("templates/none.html").isOk());
  EXPECT_FALSE(tree.list("templates/README.md").isOk());
  EXPECT_FALSE(tree.list("templates/../templates").isOk());
  EXPECT_EQ(tree.glob("templates/default/*.html"),
            std::vector<std::string>{"templates/default/index.html"});
  // A pattern under a missing directory yields an empty match list, not an error.
  EXPECT_TRUE(tree.glob("templates/missing/*.html").empty());
}

TEST(EmbeddedTree, CompiledInTreeHoldsBothTemplates) {
  const EmbeddedTree& tree = EmbeddedTree::compiledIn();
  EXPECT_EQ(tree.kindOf("templates/default"), EmbeddedTree::Kind::kDirectory);
  EXPECT_EQ(tree.kindOf("templates/lumenboard/template.json"), EmbeddedTree::Kind::kFile);
}

TEST(TemplateSelection, ChoosesAndFallsBack) {
  struct Case {
    const char* label;
    std::string configured;
    std::string chosen;
    std::vector<std::string> required;
    bool warnsMissing;
  } cases[] = {
      {"absent means lumenboard", "", "lumenboard", {"orientation"}, false},
      {"default", "default", "default", {}, false},
      {"unknown", "nosuch", "default", {}, true},
      {"trailing slash", "lumenboard/", "default", {}, true},
      {"climbing out", "../templates/lumenboard", "default", {}, true},
      {"a file, not a directory", "README.md", "default", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::LogCapture log;
    Config config;
    config.TemplateName = c.configured;
    auto active = selectTemplate(config, sampleTree());
    ASSERT_TRUE(active.isOk());
    EXPECT_EQ(active.value().name, c.chosen);
    EXPECT_EQ(active.value().config.RequiredFields, c.required);
    EXPECT_EQ(
        log.has("Warnung: Template '" + c.configured + "' nicht gefunden, verwende 'default'"),
        c.warnsMissing);
    // Whatever was chosen, the final log line reports it.
    EXPECT_EQ(log.lines().back(), "Verwende Template: " + c.chosen);
  }
}

TEST(TemplateSelection, BrokenTemplateJsonFallsBackToDefaults) {
  testing::LogCapture log;
  Config config;
  config.TemplateName = "broken";
  auto active = selectTemplate(config, sampleTree());
  ASSERT_TRUE(active.isOk());
  // A malformed template.json keeps the directory name as Name and leaves RequiredFields empty.
  EXPECT_EQ(active.value().config.Name, "broken");
  EXPECT_TRUE(active.value().config.RequiredFields.empty());
  EXPECT_TRUE(
      log.mentions("Warnung: Template-Konfiguration nicht geladen, verwende Defaults: "
                   "json: cannot unmarshal string"));

  config.TemplateName = "bare";  // directory without template.json
  active = selectTemplate(config, sampleTree());
  ASSERT_TRUE(active.isOk());
  // Without template.json, Name also comes from the directory.
  EXPECT_EQ(active.value().config.Name, "bare");
}

TEST(TemplateSelection, MissingDefaultIsFatal) {
  testing::LogCapture log;
  EmbeddedTree tree(std::vector<EmbeddedFile>{{"templates/other/index.html", "x"}});
  Config config;
  // The empty name first tries lumenboard, warns about it, and then fails because default is
  // missing as well.
  auto active = selectTemplate(config, tree);
  ASSERT_FALSE(active.isOk());
  EXPECT_EQ(active.status().text(),
            "Fehler: Standard-Template 'default' nicht gefunden: open templates/default: file "
            "does not exist");
  EXPECT_TRUE(log.has("Warnung: Template 'lumenboard' nicht gefunden, verwende 'default'"));
}

}  // namespace
}  // namespace airlatch
