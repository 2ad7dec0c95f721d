#include "web/bounded_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace airlatch::web {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kReadTimeout{5000};
constexpr milliseconds kWriteTimeout{5000};
constexpr milliseconds kKeepAliveTimeout{5000};
constexpr milliseconds kStopCheckInterval{100};
constexpr milliseconds kDrainTime{2000};
constexpr std::size_t kRequestsPerConnection = 100;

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

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(raw, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// A socket stream that hands out at most `limit` bytes per request and reads ahead into a
// small buffer, so that header lines are not read a byte per system call.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

  void startRequest() { handedOut_ = 0; }
  bool hasBuffered() const { return begin_ < end_; }

  bool is_readable() const override { return hasBuffered() || waitFor(fd_, POLLIN, kReadTimeout); }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, kWriteTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (handedOut_ >= limit_) return -1;
    size = std::min(size, limit_ - handedOut_);
    if (!hasBuffered()) {
      if (!waitFor(fd_, POLLIN, kReadTimeout)) return -1;
      ssize_t got;
      do {
        got = ::recv(fd_, buffer_, sizeof buffer_, 0);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    std::size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    handedOut_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  int fd_;
  std::size_t limit_;
  std::size_t handedOut_ = 0;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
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

void BoundedServer::endConnectionAfterAnswer() {
  endAfterAnswer = true;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, maxRequestBytes_);
  endAfterAnswer = false;
  bool served = false;
  for (std::size_t count = 0; count < kRequestsPerConnection; ++count) {
    // Wait for the next request, giving up when the server stops or the client stays idle.
    auto idleUntil = Clock::now() + kKeepAliveTimeout;
    bool readable = stream.hasBuffered();
    while (!readable && svr_sock_ != INVALID_SOCKET && Clock::now() < idleUntil) {
      readable = waitFor(sock, POLLIN, kStopCheckInterval);
    }
    if (!readable || svr_sock_ == INVALID_SOCKET) break;

    stream.startRequest();
    bool last = count + 1 == kRequestsPerConnection;
    bool closed = false;
    served = process_request(stream, last, closed, nullptr);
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
