#pragma once
// Finds and runs the active template's setup script with the user's choices: a copy on
// disk wins over the one compiled in, which runs from a private temporary copy.

#include <cstdint>
#include <string>
#include <vector>

#include "base/command_runner.h"
#include "templates/embedded_tree.h"

namespace airlatch {

class ScriptRunner {
 public:
  /// `diskPlaces` are the folders searched before the compiled-in tree, in order.
  ScriptRunner(CommandRunner& runner, const EmbeddedTree& tree, std::string templateName,
               std::vector<std::string> diskPlaces = {"/usr/local/lib/airlatch/templates",
                                                      "/etc/airlatch/templates"});
  virtual ~ScriptRunner() = default;

  /// Runs `/bin/bash <script>` with AIRLATCH_ORIENTATION (and AIRLATCH_PIN when not
  /// empty) added to the environment, and waits for it. True when a script was found and
  /// run, whatever its outcome; false for an orientation outside 0-3 or no script.
  virtual bool executeTemplateScript(std::int64_t orientation, const std::string& pin);

 private:
  // The compiled-in script copied to an owner-only temporary file; empty on failure.
  std::string copyToTemporaryFile(std::string_view content);

  CommandRunner& runner_;
  const EmbeddedTree& tree_;
  std::string templateName_;
  std::vector<std::string> diskPlaces_;
};

}  // namespace airlatch
