/*
 * Runs a small HTTP server on the loopback interface, on a thread of its own, and keeps the
 * requests it receives for another thread to read. The constructor binds the socket and starts
 * serve, which takes one connection at a time and hands it to answer; that parses the request,
 * replies with an empty JSON object and stores the request under mutex_. wait_for sleeps on
 * arrived_ until enough are stored.
 */
#include "tests/support/http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto start = text.find_first_not_of(" \t");
  const auto end = text.find_last_not_of(" \t\r");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

void send_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL turns a client that has already hung up into an error return; otherwise SIGPIPE
    // could end the whole process.
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Reads more of the connection into buffer; false at its end or after ten
// seconds of nothing.
bool read_more(int fd, std::string& buffer) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return false;
  char chunk[4096];
  const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

HttpListener::HttpListener() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below for url.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(socket_, 16) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, since serve uses the socket and the pipe at once.
  thread_ = std::thread([this] { serve(); });
}

HttpListener::~HttpListener() {
  // The byte wakes serve from its endless poll. The descriptors are closed only after the join, as
  // the thread uses them until then.
  const char stop = 0;
  (void)!::write(stop_pipe_[1], &stop, 1);
  thread_.join();
  ::close(socket_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string HttpListener::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpListener::wait_for(std::size_t count,
                                                std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // On a timeout this returns what has arrived so far, so the caller must check the size.
  arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  return requests_;
}

void HttpListener::serve() {
  for (;;) {
    pollfd p[2] = {{socket_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void HttpListener::answer(int connection) {
  std::string buffer;
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos)
    if (!read_more(connection, buffer)) return;

  HttpRequest request;
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < head_end) {
    const std::size_t line_end = buffer.find("\r\n", line_start);
    const std::string line = buffer.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      const auto space = line.find(' ');
      request.method = line.substr(0, space);
      // For "POST /a HTTP/1.1" the spaces are at 4 and 7, so the target is the 2 characters from
      // 5, "/a".
      request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos)
      request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  // A client that sends this header may hold its body back until told to continue.
  if (lower(request.headers["expect"]) == "100-continue")
    send_all(connection, "HTTP/1.1 100 Continue\r\n\r\n");
  // Without the header the string is empty and the length 0, so no body is awaited.
  const std::size_t length = std::strtoul(request.headers["content-length"].c_str(), nullptr, 10);
  buffer.erase(0, head_end + 4);
  while (buffer.size() < length)
    if (!read_more(connection, buffer)) break;
  request.body = buffer.substr(0, length);
  request.headers.erase("expect");
  send_all(connection,
           "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
           "Connection: close\r\n\r\n{}");
  {
    // Stored after the reply is sent, so a client may have its answer before the request shows up
    // here.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  arrived_.notify_all();
}
