/*
 * Builds a scratch directory with a bin folder of fake tools, a state folder, and overlay upper
 * and work folders, then launches the service through unshare and bash from a forked child and
 * watches it from the test process. A test prepares files such as config.json, state entries and a
 * disk script before start(), then observes the run through service.log, the state/calls list and
 * the exit status. exited() reaps the child once and caches its status, and both waitForLog and
 * waitForExit rely on it. signal() walks /proc child lists to reach the service process below
 * unshare and bash.
 */
#pragma once
// Runs the built airlatch binary as a whole inside a private mount and PID namespace:
// overlays over /tmp and /etc and a tmpfs over /usr/local/lib keep its writes private, and every
// system tool it may call is the simulated device of tests/fakes/fake-tool, alone on PATH. Nothing
// on the machine is touched. Needs root (CI runs as root).

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace airlatch::testing {

class ServiceHarness {
 public:
  // Root is required for the mount and PID namespaces that start() creates.
  static bool available() { return ::geteuid() == 0; }

  ServiceHarness() {
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable buffer. The
    // directory sits outside /tmp, which start() overlays.
    std::string pattern = "/var/tmp/airlatch-harness-XXXXXX";
    dir_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(dir_ + "/bin");
    std::filesystem::create_directories(dir_ + "/state/profiles");
    std::filesystem::create_directories(dir_ + "/overlay/upper");
    std::filesystem::create_directories(dir_ + "/overlay/work");
    // /tmp is overlaid rather than hidden: the build may itself live below /tmp.
    std::filesystem::create_directories(dir_ + "/tmp/upper");
    std::filesystem::create_directories(dir_ + "/tmp/work");
    std::string fake = std::string(AIRLATCH_SOURCE_DIR) + "/tests/fakes/fake-tool";
    // Every listed tool name is a symlink to the same fake-tool file. start() puts only this bin
    // folder on PATH, so these are the only tools the service can find by name.
    for (const char* tool : {"nmcli", "iwlist", "iw", "iwgetid", "wpa_cli", "hostapd", "dnsmasq",
                             "ip", "pkill", "systemctl", "rfkill", "raspi-config"}) {
      std::filesystem::create_symlink(fake, dir_ + "/bin/" + tool);
    }
    // The port is picked once and written into every configWith() result, so a later
    // setConfig(configWith(...)) keeps the same port that port() reports.
    port_ = freePort();
    // These are tab-separated rows for the fake tool. The portal tests expect Home at -48 with
    // WPA2 to accept home-secret, and Cafe at -70 to be open with an empty security field.
    writeFile("state/networks", "Home\t-48\tWPA2\thome-secret\nCafe\t-70\t\t\n");
    // A default config is written here so start() works even if a test never calls setConfig.
    setConfig(configWith(""));
  }

  ~ServiceHarness() {
    // Only a still-unreaped child is killed. The waitpid call collects it so no zombie outlives
    // the test.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(dir_, ignored);
  }

  int port() const { return port_; }
  /// A full configuration on the harness's port with the default template, plus `extra`
  /// (",\"key\":value" pairs).
  std::string configWith(const std::string& extra) const {
    return "{\"ap_interface\":\"wlan0\",\"ap_ssid\":\"Harness-AP\",\"ap_password\":\"harness@"
           "1234\","
           "\"ap_channel\":6,\"web_port\":" +
           std::to_string(port_) +
           ",\"dhcp_range\":\"192.168.4.2,192.168.4.20,255.255.255.0,24h\","
           "\"ap_ip_address\":\"192.168.4.1\",\"template_name\":\"default\",\"country_code\":"
           "\"DE\"" +
           extra + "}";
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void setConfig(const std::string& json) { writeFile("config.json", json); }
  // Parent folders are created first, so nested names such as state/fail/hostapd work. The stream
  // truncates any earlier content.
  void writeFile(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  /// Makes a simulated tool exit with `status`.
  void failTool(const std::string& tool, int status) {
    // Writes the status as text into state/fail/<tool>. The harness never removes it, so the
    // failure holds for the rest of the test.
    writeFile("state/fail/" + tool, std::to_string(status));
  }
  /// Installs a setup script on the service's disk (first search place) for `templateName`.
  void installDiskScript(const std::string& templateName, const std::string& content) {
    // Only records the name. start() copies disk-setup.sh to templates/<name>/setup.sh inside the
    // namespace, so this must be called before start().
    diskTemplate_ = templateName;
    writeFile("disk-setup.sh", content);
  }
  void setConnected(const std::string& ssid) { writeFile("state/connected", ssid); }
  void addProfile(const std::string& name) {
    std::ostringstream hex;
    // Each byte becomes two lowercase hex digits, and values below 16 get a leading zero. For
    // example, UTF-8 "Büro" (42 c3 bc 72 6f) is stored as state/profiles/42c3bc726f.
    for (unsigned char c : name) hex << std::hex << (c < 16 ? "0" : "") << static_cast<int>(c);
    writeFile("state/profiles/" + hex.str(), name + "\nsecret\n");
  }

  /// Every tool call so far, "tool arg arg".
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile("state/calls"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool called(const std::string& prefix) const {
    for (const auto& line : calls()) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::string log() const { return readFile("service.log"); }

  void start(std::vector<std::string> args = {}) {
    // set -e aborts before the service runs if any mount fails. The tmpfs is fresh, so the copied
    // setup script exists only inside the namespace. The trap forwards TERM to the service. wait
    // returns early when a trapped signal arrives, so the loop waits again until the child is gone
    // and then exits with the child's status.
    std::string script =
        "set -e\n"
        "/bin/mount -t overlay overlay -o lowerdir=/tmp,upperdir=" +
        dir_ + "/tmp/upper,workdir=" + dir_ +
        "/tmp/work /tmp\n"
        "/bin/mount -t tmpfs tmpfs /usr/local/lib\n"
        "/bin/mount -t overlay overlay -o lowerdir=/etc,upperdir=" +
        dir_ + "/overlay/upper,workdir=" + dir_ +
        "/overlay/work /etc\n"
        "/bin/mkdir -p /etc/airlatch /etc/wpa_supplicant\n"
        "if [ -f " +
        dir_ +
        "/disk-setup.sh ]; then\n"
        "  /bin/mkdir -p /usr/local/lib/airlatch/templates/" +
        diskTemplate_ +
        "\n"
        "  /bin/cp " +
        dir_ + "/disk-setup.sh /usr/local/lib/airlatch/templates/" + diskTemplate_ +
        "/setup.sh\n"
        "fi\n"
        "\"$@\" &\n"
        "child=$!\n"
        "trap 'kill -TERM $child' TERM\n"
        "set +e\n"
        "wait $child; status=$?\n"
        "while kill -0 $child 2>/dev/null; do wait $child; status=$?; done\n"
        "exit $status\n";
    // "harness" becomes $0 of the bash script, so "$@" is the binary followed by -config and any
    // extra args. --fork makes the forked child PID 1 of the new PID namespace, and --mount-proc
    // gives it a matching /proc.
    std::vector<std::string> argv{
        "unshare",          "--mount", "--pid", "--fork",  "--kill-child",  "--mount-proc",
        "/bin/bash",        "-c",      script,  "harness", AIRLATCH_BINARY, "-config",
        path("config.json")};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      // The service's stderr goes to service.log, which log() and waitForLog read. stdout goes to
      // service.out.
      int log = ::open(path("service.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int out = ::open(path("service.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, 2);
      ::dup2(out, 1);
      std::vector<char*> pointers;
      for (auto& arg : argv) pointers.push_back(arg.data());
      pointers.push_back(nullptr);
      std::string pathEnv = "PATH=" + dir_ + "/bin";
      std::string stateEnv = "AIRLATCH_FAKE_STATE=" + dir_ + "/state";
      // execve replaces the whole environment, so the service sees only this PATH and the
      // fake-state location.
      std::vector<char*> env{pathEnv.data(), stateEnv.data(), nullptr};
      ::execve("/usr/bin/unshare", pointers.data(), env.data());
      ::_exit(127);
    }
  }

  /// Waits until the log holds `text`; false after `timeout`.
  bool waitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // Polls every 20 ms. If the service has exited, one last read catches lines written just
    // before exit and then stops waiting early.
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (log().find(text) != std::string::npos) return true;
      if (exited()) return log().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// The service's exit status, waiting up to `timeout`; -1 when it still runs.
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (exited()) return exitStatus_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  /// Sends a signal to the airlatch process itself (a grandchild of unshare).
  bool signal(int number) {
    // pid_ is the unshare process. The service itself is found deeper in the process tree.
    pid_t service = findService(pid_);
    if (service <= 0) return false;
    return ::kill(service, number) == 0;
  }

 private:
  bool exited() {
    // Once reaped, the status is cached and pid_ is set to -1, so the destructor and later waits
    // never touch a reused pid.
    if (exitStatus_ >= 0) return true;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A signal death is mapped like a shell would map it. For example, SIGTERM (15) gives 143,
      // the same value bash exits with when its child was killed by TERM.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return true;
    }
    return false;
  }

  static std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // This file lists the children of the main thread only, as whitespace-separated pids.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
  }

  // Depth-first search that returns the first descendant whose comm is exactly "airlatch", or -1
  // if there is none.
  static pid_t findService(pid_t root) {
    if (root <= 0) return -1;
    for (pid_t child : childrenOf(root)) {
      std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
      std::string name;
      comm >> name;
      if (name == "airlatch") return child;
      if (pid_t found = findService(child); found > 0) return found;
    }
    return -1;
  }

  // The zeroed address binds to any interface on port 0, so the kernel assigns a free port. That
  // port is read back and released for the service to bind later.
  static int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
  }

  std::string dir_;
  std::string diskTemplate_ = "default";
  int port_ = 0;
  // Holds -1 before start() and again after exited() has reaped the child.
  pid_t pid_ = -1;
  int exitStatus_ = -1;
};

}  // namespace airlatch::testing
