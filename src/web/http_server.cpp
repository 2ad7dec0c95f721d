#include "web/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "base/logger.h"
#include "web/bounded_server.h"

namespace airlatch::web {

struct HttpServer::State {
  std::shared_ptr<BoundedServer> server =
      std::make_shared<BoundedServer>(HttpServer::kMaxBodyBytes);
  HttpHandler handler;
  std::atomic<int> listeningSocket{-1};
  std::atomic<int> boundPort{0};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> listening{false};  // set once the socket is fully set up
  std::atomic<bool> servingDone{false};

  std::mutex mutex;
  std::condition_variable idle;
  int activeConnections = 0;
};

namespace {

using State = HttpServer::State;

// One thread per connection, so that idle phones never hold up another one. The task
// keeps the server alive while it runs, even past a shutdown that stopped waiting.
class ThreadPerConnection final : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(std::weak_ptr<State> state) : state_(std::move(state)) {}

  void enqueue(std::function<void()> task) override {
    auto state = state_.lock();
    if (!state) return;
    {
      std::lock_guard lock(state->mutex);
      ++state->activeConnections;
    }
    std::thread([state, task = std::move(task)] {
      task();
      std::lock_guard lock(state->mutex);
      --state->activeConnections;
      state->idle.notify_all();
    }).detach();
  }

  // The owner waits for the connections itself, with a deadline.
  void shutdown() override {}

 private:
  std::weak_ptr<State> state_;
};

HttpRequest toRequest(const httplib::Request& in) {
  HttpRequest request;
  request.method = in.method;
  request.path = in.path;
  std::string target = in.target;
  auto question = target.find('?');
  request.rawPath = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  for (const auto& [name, value] : in.headers) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    request.headers.emplace(key, value);
  }
  request.body = in.body;
  for (const auto& [name, part] : in.files) {
    if (part.filename.empty()) request.multipartFields.emplace(name, part.content);
  }
  return request;
}

void fromResponse(const HttpResponse& answer, httplib::Response& out) {
  out.status = answer.status;
  for (const auto& [name, value] : answer.headers) out.set_header(name, value);
  out.body = answer.body;
}

// Why binding failed, in the form "listen tcp :80: bind: address already in use".
std::string bindFailure(std::int64_t port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int error = errno;
  if (fd >= 0) {
    int yes = 1, no = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    address.sin6_addr = in6addr_any;
    error = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
  }
  std::string reason = error ? std::strerror(error) : "unknown error";
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
  return "listen tcp :" + std::to_string(port) + ": bind: " + reason;
}

}  // namespace

HttpServer::HttpServer(std::int64_t port, HttpHandler handler)
    : port_(port), state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  httplib::Server& server = *state_->server;
  std::weak_ptr<State> weak = state_;
  server.new_task_queue = [weak] { return new ThreadPerConnection(weak); };
  server.set_tcp_nodelay(true);
  server.set_payload_max_length(kMaxBodyBytes);
  // Our own options instead of the library's, which add SO_REUSEPORT and would let a
  // second instance bind the same port silently.
  server.set_socket_options([weak](socket_t fd) {
    int yes = 1, no = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    if (auto state = weak.lock()) state->listeningSocket = fd;
  });
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    auto refuse = [&](int status, const char* text) {
      // The unread body must never be taken for the next request.
      BoundedServer::endConnectionAfterAnswer();
      response.status = status;
      response.set_header("Connection", "close");
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    };
    std::string encoding = request.get_header_value("Transfer-Encoding");
    if (encoding.find("chunked") != std::string::npos) return refuse(411, "Length Required");
    std::string length = request.get_header_value("Content-Length");
    if (!std::all_of(length.begin(), length.end(),
                     [](unsigned char c) { return std::isdigit(c); })) {
      return refuse(400, "Bad Request");
    }
    if (!length.empty() && (length.size() > 12 || std::stoull(length) > kMaxBodyBytes)) {
      return refuse(413, "Request Entity Too Large");
    }
    // The answers are exactly what the portal wrote: no compression, no byte ranges.
    auto& mutableRequest = const_cast<httplib::Request&>(request);
    mutableRequest.headers.erase("Accept-Encoding");
    mutableRequest.headers.erase("Range");
    mutableRequest.ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto dispatch = [weak](const httplib::Request& in, httplib::Response& out) {
    auto state = weak.lock();
    if (!state) return;
    HttpResponse answer;
    state->handler(answer, toRequest(in));
    fromResponse(answer, out);
  };
  const std::string everything = "(.*)";
  server.Get(everything, dispatch);
  server.Post(everything, dispatch);
  server.Put(everything, dispatch);
  server.Patch(everything, dispatch);
  server.Delete(everything, dispatch);
  server.Options(everything, dispatch);
}

HttpServer::~HttpServer() {
  if (servingThread_.joinable()) shutdown(std::chrono::milliseconds(0));
}

void HttpServer::start() {
  servingThread_ = std::thread([this] { serve(); });
}

void HttpServer::serve() {
  State& state = *state_;
  log::print("Webserver gestartet auf Port {}", port_);
  bool bound = false;
  for (const char* host : {"::", "0.0.0.0"}) {
    if (port_ == 0) {
      int port = state.server->bind_to_any_port(host);
      bound = port > 0;
      if (bound) state.boundPort = port;
    } else {
      bound = state.server->bind_to_port(host, static_cast<int>(port_));
      if (bound) state.boundPort = static_cast<int>(port_);
    }
    if (bound || errno != EAFNOSUPPORT) break;
  }
  if (!bound) {
    log::print("Webserver Fehler: {}", bindFailure(port_));
    state.servingDone = true;
    return;
  }
  // The library listens with a backlog of 5; a phone's burst of parallel connections
  // would lose SYNs and wait out a retransmission.
  if (int fd = state.listeningSocket; fd >= 0) ::listen(fd, SOMAXCONN);
  state.listening = true;
  if (!state.stopRequested) {
    bool clean = state.server->listen_after_bind();
    if (!clean && !state.stopRequested) log::line("Webserver Fehler: accept failed");
  }
  state.servingDone = true;
}

bool HttpServer::shutdown(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  state_->stopRequested = true;
  // A stop issued before the accept loop runs would be lost: repeat it until the serving
  // thread has ended.
  while (servingThread_.joinable() && !state_->servingDone) {
    // Our own flag orders the stop after the socket's set-up (the library's own flag is
    // invisible to race checkers).
    if (state_->listening && state_->server->is_running()) state_->server->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (servingThread_.joinable()) servingThread_.join();
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_until(lock, until, [&] { return state_->activeConnections == 0; });
}

int HttpServer::boundPort() const {
  return state_->boundPort;
}

}  // namespace airlatch::web
