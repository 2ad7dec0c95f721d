#pragma once
// The portal's HTTP/1.1 server: every connection on a thread of its own, all methods and
// paths handed to one handler, listening on all IPv4 and IPv6 addresses. Request bodies
// over 1 MiB are refused with 413 and chunked ones with 411 before they are read.

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "web/http.h"

namespace httplib {
class Server;
}

namespace airlatch::web {

class HttpServer {
 public:
  static constexpr size_t kMaxBodyBytes = 1024 * 1024;

  HttpServer(std::int64_t port, HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Starts the serving thread and returns at once. That thread logs
  /// "Webserver gestartet auf Port <port>", binds and serves; a failure to bind or serve
  /// is logged as "Webserver Fehler: …" and ends it.
  void start();

  /// Stops accepting at once, lets idle connections end and waits for requests in progress
  /// until they finish or `deadline` passes. Returns false when the deadline passed; the
  /// remaining requests then finish on their own threads.
  bool shutdown(std::chrono::milliseconds deadline);

  /// The port bound (useful with port 0); 0 before binding or after a failure.
  int boundPort() const;

  struct State;  // shared with the connection threads

 private:
  void serve();

  std::int64_t port_;
  std::shared_ptr<State> state_;
  std::thread servingThread_;
};

}  // namespace airlatch::web
