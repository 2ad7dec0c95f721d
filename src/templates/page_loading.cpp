/*
 * Builds the page set of one template from the files that glob finds in its folder, keyed by file
 * name. The first failure becomes one log-ready error that names the pattern.
 */
#include "templates/page_loading.h"

#include <fmt/format.h>

namespace airlatch {

Result<pages::PageSet> loadPages(const EmbeddedTree& tree, const std::string& templateName) {
  std::string pattern = fmt::format("templates/{}/*.html", templateName);
  auto fatal = [&](const std::string& why) {
    return Status::error(fmt::format("Fehler beim Laden der Templates aus '{}': {}", pattern, why));
  };
  std::vector<std::string> paths = tree.glob(pattern);
  if (paths.empty()) {
    return fatal(fmt::format("template: pattern matches no files: `{}`", pattern));
  }
  pages::PageSet set;
  for (const auto& path : paths) {
    // Glob paths always contain the template folder's slash, so the name is whatever follows the
    // last one.
    std::string name = path.substr(path.rfind('/') + 1);
    auto source = tree.read(path);
    if (!source.isOk()) return fatal(source.status().text());
    auto page = pages::Page::parse(name, source.value());
    if (!page.isOk()) return fatal(page.status().text());
    set.emplace(name, std::move(page).value());
  }
  return set;
}

}  // namespace airlatch
