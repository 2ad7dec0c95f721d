#pragma once
// The HTTP library's server with our own handling of each connection: what one request may
// make us read is bounded, a refused request ends its connection, and idle keep-alive
// connections wait in the kernel instead of polling. Only the server adapter uses this.

#include <httplib.h>

#include <cstddef>

namespace airlatch::web {

class BoundedServer : public httplib::Server {
 public:
  /// The most one request (request line, headers and body) may make us read. A request
  /// that goes on past it ends its connection without an answer.
  static constexpr std::size_t kHeaderAllowance = 64 * 1024;

  explicit BoundedServer(std::size_t maxBodyBytes);

  /// Called from a request's handlers: after this request's answer the connection ends,
  /// whatever the client asked for. The unread rest of the request is drained for a short
  /// while, so that the client sees the answer rather than a reset.
  static void endConnectionAfterAnswer();

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::size_t maxRequestBytes_;
};

}  // namespace airlatch::web
