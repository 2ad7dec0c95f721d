#pragma once
// A minimal HTTP client over a raw socket, so that tests can send exactly the bytes they
// mean (odd methods, encoded paths, chunked or oversized bodies, slow senders).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>

namespace airlatch::testing {

struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

/// Opens a connection to 127.0.0.1:port; -1 on failure.
inline int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval timeout{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

inline RawResponse parseResponse(const std::string& raw) {
  RawResponse response;
  auto headerEnd = raw.find("\r\n\r\n");
  if (raw.size() < 12 || headerEnd == std::string::npos) return response;
  response.status = std::stoi(raw.substr(9, 3));
  size_t pos = raw.find("\r\n") + 2;
  while (pos < headerEnd) {
    size_t end = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, end - pos);
    auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    response.headers[name] = value;
    pos = end + 2;
  }
  response.body = raw.substr(headerEnd + 4);
  return response;
}

/// Sends `request` as is and reads until the server closes the connection.
inline RawResponse sendRaw(int port, const std::string& request) {
  int fd = connectTo(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buffer[8192];
  ssize_t got;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
    raw.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return parseResponse(raw);
}

/// A request that closes the connection after the answer.
inline RawResponse request(int port, const std::string& method, const std::string& target,
                           const std::string& body = {}, const std::string& extraHeaders = {}) {
  std::string text = method + " " + target +
                     " HTTP/1.1\r\nHost: portal.test\r\nConnection: close\r\n" + extraHeaders;
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;
  return sendRaw(port, text);
}

}  // namespace airlatch::testing
