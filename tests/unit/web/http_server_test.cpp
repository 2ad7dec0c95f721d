/*
 * Starts a real HttpServer on a port chosen by the OS and talks to it over sockets. startWith
 * waits for the bound port, and TearDown shuts the server down with a deadline. The tests cover
 * what the handler sees of method, path and query, and several requests sent together on one
 * connection. They also check that bodies pass unmodified, and that oversized, chunked or endless
 * input is refused before any handler runs. The rest covers idle connections, a port already in
 * use, and shutdown either waiting for a running handler or giving up.
 */
#include "web/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "support/http_client.h"
#include "support/log_capture.h"

namespace airlatch::web {
namespace {

using std::chrono::milliseconds;

class ServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the OS pick a free port. boundPort can still read 0 right after start, so it is
  // polled up to 500 times 2 ms, about one second.
  void startWith(HttpHandler handler) {
    server_ = std::make_unique<HttpServer>(0, std::move(handler));
    server_->start();
    for (int i = 0; i < 500 && server_->boundPort() == 0; ++i)
      std::this_thread::sleep_for(milliseconds(2));
    port_ = server_->boundPort();
    ASSERT_NE(port_, 0);
  }
  void TearDown() override {
    // Skipped when a test never started a server; the 2000 ms deadline bounds how long teardown
    // can hang.
    if (server_) server_->shutdown(milliseconds(2000));
  }

  testing::LogCapture log_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

HttpHandler echo() {
  // Joins method, decoded path, raw path, query and body with single spaces, so an empty field
  // shows up as a doubled space.
  return [](HttpResponse& response, const HttpRequest& request) {
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = request.method + " " + request.path + " " + request.rawPath + " " +
                    request.query + " " + request.body;
  };
}

TEST_F(ServerTest, HandsEveryMethodAndPathToTheHandler) {
  startWith(echo());
  // The path arrives decoded, while the raw path and the query keep their percent encoding.
  EXPECT_EQ(testing::request(port_, "GET", "/a%20b?x=%26").body, "GET /a b /a%20b x=%26 ");
  EXPECT_EQ(testing::request(port_, "POST", "/connect", "ssid=x").body,
            "POST /connect /connect  ssid=x");
  EXPECT_EQ(testing::request(port_, "PUT", "/api/connect").body, "PUT /api/connect /api/connect  ");
  auto head = testing::request(port_, "HEAD", "/");
  // HEAD is answered with 200 and an empty body.
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  // The log names the configured port 0, not the port actually bound.
  EXPECT_TRUE(log_.has("Webserver gestartet auf Port 0"));
}

TEST_F(ServerTest, AnswersEveryRequestOfAKeptConnectionInOrder) {
  startWith(echo());
  // Two requests in one write: the second must survive the read-ahead of the first.
  auto raw = testing::sendRaw(port_,
                              "POST /one HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                              "GET /two HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  auto first = raw.body.find("POST /one /one  abc");
  auto second = raw.body.find("GET /two /two  ");
  EXPECT_NE(first, std::string::npos) << raw.body;
  EXPECT_NE(second, std::string::npos) << raw.body;
  EXPECT_LT(first, second);
  // The first answer announces how long and for how many requests a connection is kept.
  EXPECT_EQ(raw.headers["keep-alive"], "timeout=5, max=1000");
}

TEST_F(ServerTest, AnswersAreNotCompressedOrCut) {
  startWith([](HttpResponse& response, const HttpRequest&) {
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.body = std::string(4000, 'x');
  });
  auto answer =
      testing::request(port_, "GET", "/", "", "Accept-Encoding: gzip, br\r\nRange: bytes=0-9\r\n");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.count("content-encoding"), 0u);
  EXPECT_EQ(answer.body.size(), 4000u);
}

TEST_F(ServerTest, RefusesLargeAndChunkedBodiesBeforeReadingThem) {
  std::atomic<int> handled{0};
  startWith([&](HttpResponse&, const HttpRequest&) { ++handled; });
  auto large = testing::sendRaw(
      port_, "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\nabc");
  EXPECT_EQ(large.status, 413);
  auto chunked = testing::sendRaw(
      port_,
      "POST /connect HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
  EXPECT_EQ(chunked.status, 411);
  EXPECT_EQ(handled, 0);
  auto fits =
      testing::request(port_, "POST", "/connect", std::string(HttpServer::kMaxBodyBytes, 'a'));
  EXPECT_EQ(fits.status, 200);
  EXPECT_EQ(handled, 1);
}

// Sends `total` bytes after `head` as fast as the server takes them, stopping like an HTTP
// client once an answer has come, and returns how many went out and what came back.
struct Upload {
  size_t sent = 0;
  std::string answer;
};
// A reader thread drains replies while sending goes on, so an early refusal stops the upload. The
// 10 s send timeout ends a send the server no longer reads. MSG_NOSIGNAL turns a closed connection
// into a failed send instead of SIGPIPE killing the test.
Upload uploadUntilRefused(int port, const std::string& head, size_t total) {
  Upload upload;
  int fd = testing::connectTo(port);
  if (fd < 0) return upload;
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  std::atomic<bool> answered{false};
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      upload.answer.append(buffer, static_cast<size_t>(got));
      answered = true;
    }
  });
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  std::string chunk(64 * 1024, 'a');
  // Stops at the first reply byte, at a failed send, or once total bytes have gone out.
  while (upload.sent < total && !answered) {
    ssize_t sent = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (sent <= 0) break;
    upload.sent += static_cast<size_t>(sent);
  }
  ::shutdown(fd, SHUT_WR);
  reader.join();
  ::close(fd);
  return upload;
}

TEST_F(ServerTest, EndlessRequestsAreCutOffInsteadOfRead) {
  std::atomic<int> handled{0};
  startWith([&](HttpResponse&, const HttpRequest&) { ++handled; });
  // 2 to the 30th, one GiB, far more than the server may read.
  const size_t gib = size_t{1} << 30;
  struct Case {
    const char* name;
    std::string head;
    int status;  // 0: no answer at all
  };
  for (const Case& c : {
           Case{"declared 1 GiB body",
                "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n", 413},
           Case{"chunked body",
                "POST /connect HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
           Case{"request line without end", "GET /", 0},
           Case{"header line without end", "GET / HTTP/1.1\r\nX-Long: ", 400},
       }) {
    SCOPED_TRACE(c.name);
    Upload upload = uploadUntilRefused(port_, c.head, gib);
    // The server stops taking bytes long before the gigabyte: what it read is bounded by
    // the allowance for one request plus what the kernel buffers.
    EXPECT_LT(upload.sent, size_t{64} << 20);
    if (c.status) {
      EXPECT_EQ(testing::parseResponse(upload.answer).status, c.status);
    } else {
      EXPECT_EQ(upload.answer, "");
    }
  }
  // None of these reached the handler, and the server still answers a normal request afterwards.
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(testing::request(port_, "GET", "/").status, 200);
}

TEST_F(ServerTest, IdleConnectionsDoNotBlockOthers) {
  startWith(echo());
  std::vector<int> idle;
  // Twenty connections that never send anything must not stop a new request from being answered.
  for (int i = 0; i < 20; ++i) idle.push_back(testing::connectTo(port_));
  auto answer = testing::request(port_, "GET", "/status");
  EXPECT_EQ(answer.status, 200);
  for (int fd : idle) ::close(fd);
}

TEST_F(ServerTest, PortAlreadyTakenIsLoggedAndNothingElse) {
  startWith(echo());
  // A second server on the taken port logs the bind error, while the first keeps serving.
  HttpServer second(port_, echo());
  second.start();
  for (int i = 0; i < 500 && !log_.mentions("Webserver Fehler"); ++i)
    std::this_thread::sleep_for(milliseconds(2));
  EXPECT_TRUE(log_.has("Webserver Fehler: listen tcp :" + std::to_string(port_) +
                       ": bind: address already in use"));
  EXPECT_EQ(testing::request(port_, "GET", "/").status, 200);
  second.shutdown(milliseconds(100));
}

// The handler sleeps 300 ms. shutdown must wait for it, deliver its answer, not be held up by an
// idle connection, and refuse new connections afterwards.
TEST_F(ServerTest, ShutdownWaitsForARequestInProgress) {
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  startWith([&](HttpResponse& response, const HttpRequest&) {
    entered = true;
    std::this_thread::sleep_for(milliseconds(300));
    response.body = "late";
    finished = true;
  });
  testing::RawResponse answer;
  std::thread client([&] { answer = testing::request(port_, "GET", "/slow"); });
  while (!entered) std::this_thread::sleep_for(milliseconds(1));
  int idle = testing::connectTo(port_);
  EXPECT_TRUE(server_->shutdown(milliseconds(5000)));
  EXPECT_TRUE(finished);
  client.join();
  EXPECT_EQ(answer.body, "late");
  EXPECT_EQ(testing::connectTo(port_), -1);
  ::close(idle);
  EXPECT_FALSE(log_.mentions("Webserver Fehler"));
  server_.reset();
}

// The handler blocks until released, so a 200 ms shutdown returns false. It is released afterwards
// only so the client thread can be joined.
TEST_F(ServerTest, ShutdownGivesUpAtTheDeadline) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  startWith([&](HttpResponse&, const HttpRequest&) {
    entered = true;
    while (!release) std::this_thread::sleep_for(milliseconds(5));
  });
  std::thread client([&] { testing::request(port_, "GET", "/stuck"); });
  while (!entered) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_FALSE(server_->shutdown(milliseconds(200)));
  release = true;
  client.join();
  server_.reset();
}

// Shutting down immediately after start must still succeed within one second, on each of 20 tries.
TEST(HttpServerStop, ShutdownRightAfterStartIsNotLost) {
  testing::LogCapture log;
  for (int i = 0; i < 20; ++i) {
    HttpServer server(0, echo());
    server.start();
    EXPECT_TRUE(server.shutdown(milliseconds(1000)));
  }
}

}  // namespace
}  // namespace airlatch::web
