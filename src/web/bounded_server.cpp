#include "web/bounded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace airlatch::web {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kReadTimeout{5000};
constexpr milliseconds kWriteTimeout{5000};
constexpr milliseconds kKeepAliveTimeout{5000};
constexpr milliseconds kStopCheckInterval{100};
constexpr milliseconds kDrainTime{2000};
constexpr std::size_t kRequestsPerConnection = 1000;

// Each connection runs on a thread of its own, so a flag of the thread is the connection's.
thread_local bool endAfterAnswer = false;

bool waitFor(int fd, short events, milliseconds timeout) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

struct Endpoint {
  std::string ip;
  int port = 0;
};

Endpoint addressOf(int fd, bool peer) {
  Endpoint endpoint;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) {
    return endpoint;
  }
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    endpoint.ip = host;
    endpoint.port = std::atoi(service);
  }
  return endpoint;
}

// A socket stream that hands out at most `limit` bytes per request and reads ahead into a
// small buffer, so that header lines are not read a byte per system call. Waiting for data
// is the receive call itself, woken every stop-check interval by the socket's receive
// time-out. An answer is collected and sent with one call once its request is done (the
// library writes the head and the body apart).
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::size_t limit) : fd_(fd), limit_(limit) {
    timeval interval{0, static_cast<suseconds_t>(kStopCheckInterval.count() * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &interval, sizeof interval);
  }

  void startRequest() { handedOut_ = 0; }
  bool hasBuffered() const { return begin_ < end_; }

  /// Waits for the next bytes until `until` or until `stopping()` says so; false when
  /// none came, the client closed or the connection failed.
  template <typename Stopping>
  bool fill(Clock::time_point until, Stopping stopping) {
    while (true) {
      ssize_t got = ::recv(fd_, buffer_, sizeof buffer_, 0);
      if (got > 0) {
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
      }
      if (got == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (stopping() || Clock::now() >= until) return false;
    }
  }

  bool is_readable() const override { return hasBuffered() || waitFor(fd_, POLLIN, kReadTimeout); }
  bool is_writable() const override {
    return pending_.size() < kSendThreshold || waitFor(fd_, POLLOUT, kWriteTimeout);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (handedOut_ >= limit_) return -1;
    size = std::min(size, limit_ - handedOut_);
    if (!hasBuffered() && !fill(Clock::now() + kReadTimeout, [] { return false; })) return -1;
    std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    handedOut_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    pending_.append(ptr, size);
    if (pending_.size() >= kSendThreshold && !flush()) return -1;
    return static_cast<ssize_t>(size);
  }

  /// Sends what the answer wrote so far; false when the client cannot take it.
  bool flush() {
    bool sent = sendAll(pending_);
    pending_.clear();
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    copyEndpoint(remote_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    copyEndpoint(local_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  static constexpr std::size_t kSendThreshold = 64 * 1024;

  bool sendAll(std::string_view data) const {
    while (!data.empty()) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (!(sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
                   waitFor(fd_, POLLOUT, kWriteTimeout))) {
        return false;
      }
    }
    return true;
  }

  // The library asks for both ends with every request; they stay what they were.
  void copyEndpoint(std::optional<Endpoint>& cached, bool peer, std::string& ip, int& port) const {
    if (!cached) cached = addressOf(fd_, peer);
    ip = cached->ip;
    port = cached->port;
  }

  int fd_;
  std::size_t limit_;
  std::size_t handedOut_ = 0;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string pending_;
  mutable std::optional<Endpoint> remote_;
  mutable std::optional<Endpoint> local_;
};

// The answer is out; what the client still sends is read and dropped for a short while, so
// that our close does not reset the connection before the client has read the answer.
void drainAndClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  auto until = Clock::now() + kDrainTime;
  char sink[16384];
  while (Clock::now() < until) {
    auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    if (!waitFor(fd, POLLIN, std::max(left, milliseconds(1)))) break;
    if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

BoundedServer::BoundedServer(std::size_t maxBodyBytes)
    : maxRequestBytes_(maxBodyBytes + kHeaderAllowance) {
  // What the library announces in its Keep-Alive header; the loop below keeps to it.
  set_keep_alive_max_count(kRequestsPerConnection);
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(kKeepAliveTimeout).count());
}

void BoundedServer::endConnectionAfterAnswer() {
  endAfterAnswer = true;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, maxRequestBytes_);
  endAfterAnswer = false;
  bool served = false;
  auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
  for (std::size_t count = 0; count < kRequestsPerConnection; ++count) {
    // Wait for the next request, giving up when the server stops or the client stays idle.
    if (!stream.hasBuffered() && !stream.fill(Clock::now() + kKeepAliveTimeout, stopping)) break;
    if (stopping()) break;

    stream.startRequest();
    bool last = count + 1 == kRequestsPerConnection;
    bool closed = false;
    served = process_request(stream, last, closed, nullptr);
    if (!stream.flush()) served = false;
    if (endAfterAnswer) {
      drainAndClose(sock);
      return served;
    }
    if (!served || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace airlatch::web
