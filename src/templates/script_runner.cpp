/*
 * Looks for the template's setup script on disk, then in the embedded tree, and runs it through
 * bash with the orientation and pin in the environment. An embedded script is first written to a
 * temporary file, which is removed once the run is over. An invalid orientation or a script that
 * cannot be found gives false; the run's own outcome only changes what is logged.
 */
#include "templates/script_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/logger.h"

namespace airlatch {
namespace {

std::string systemError() {
  return std::strerror(errno);
}

}  // namespace

ScriptRunner::ScriptRunner(CommandRunner& runner, const EmbeddedTree& tree,
                           std::string templateName, std::vector<std::string> diskPlaces)
    : runner_(runner),
      tree_(tree),
      templateName_(std::move(templateName)),
      diskPlaces_(std::move(diskPlaces)) {}

std::string ScriptRunner::copyToTemporaryFile(std::string_view content) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string path = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/airlatch-setup-XXXXXX.sh";
  // mkostemps keeps the 3-byte ".sh" suffix and replaces the six X's before it.
  int fd = ::mkostemps(path.data(), 3, O_CLOEXEC);  // created with mode 0600
  if (fd < 0) {
    log::print("Temp-Datei für Setup-Script konnte nicht erstellt werden: {}", systemError());
    return {};
  }
  auto abandon = [&](const char* message) {
    // errno is read before close and unlink can change it, so the logged reason belongs to the
    // failing call.
    std::string why = systemError();
    ::close(fd);
    ::unlink(path.c_str());
    if (message) log::print("{}: {}", message, why);
    return std::string();
  };
  if (!files::writeAll(fd, content)) {
    return abandon("Setup-Script konnte nicht in Temp-Datei geschrieben werden");
  }
  // Execute permission is added for the owner only.
  if (::fchmod(fd, 0700) != 0) {
    return abandon("Setup-Script Temp-Datei konnte nicht ausführbar gesetzt werden");
  }
  if (::close(fd) != 0) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

bool ScriptRunner::executeTemplateScript(std::int64_t orientation, const std::string& pin) {
  if (orientation < 0 || orientation > 3) {
    log::print("Ungültige Orientation: {}, überspringe Script-Ausführung", orientation);
    return false;
  }
  // setup.sh is preferred over <template>.sh. For each name, every disk place is tried in turn,
  // and stat accepts any existing entry.
  const std::vector<std::string> names{"setup.sh", templateName_ + ".sh"};

  std::string script;
  std::string temporaryCopy;
  for (const auto& name : names) {
    for (const auto& place : diskPlaces_) {
      std::string candidate = place + "/" + templateName_ + "/" + name;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0) {
        script = candidate;
        break;
      }
    }
    if (!script.empty()) break;
  }
  if (script.empty()) {
    // A name whose embedded file is missing or cannot be copied is skipped in favour of the next
    // name.
    for (const auto& name : names) {
      std::string treePath = "templates/" + templateName_ + "/" + name;
      auto content = tree_.read(treePath);
      if (!content.isOk()) continue;
      temporaryCopy = copyToTemporaryFile(content.value());
      if (temporaryCopy.empty()) continue;
      log::print("Setup-Script aus eingebettetem Template verwendet: {}", treePath);
      script = temporaryCopy;
      break;
    }
  }
  if (script.empty()) {
    log::print(
        "Kein Setup-Script gefunden für Template '{}' (weder unter "
        "/usr/local/lib/airlatch/templates, /etc/airlatch/templates noch eingebettet)",
        templateName_);
    return false;
  }

  log::print("Führe Template-Setup-Script aus: {}", script);
  Command command = makeCommand("/bin/bash", {script}, Capture::kSeparate);
  command.extraEnv.push_back("AIRLATCH_ORIENTATION=" + std::to_string(orientation));
  // The pin is passed in the environment and left out when empty.
  if (!pin.empty()) command.extraEnv.push_back("AIRLATCH_PIN=" + pin);
  auto result = runner_.run(command);
  if (result.status.isOk()) {
    log::line("Template-Script erfolgreich ausgeführt");
  } else {
    log::print("Template-Script-Fehler: {}, stdout: {}, stderr: {}", result.status.text(),
               result.output, result.errorOutput);
  }
  // The temporary copy is removed after the run, whatever its outcome.
  if (!temporaryCopy.empty()) ::unlink(temporaryCopy.c_str());
  return true;
}

}  // namespace airlatch
