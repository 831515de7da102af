#pragma once
// A small HTTP server on 127.0.0.1, for the hooks that post with curl: it
// takes each request whole, answers 200 with "{}", and keeps what came.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
  std::string method;
  std::string target;                          // the path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HttpListener {
 public:
  // Listens on a port the system picks; aborts the test run when it cannot.
  HttpListener();
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string url(const std::string& path) const;
  // The requests so far, once there are at least count of them or the time
  // is up.
  std::vector<HttpRequest> wait_for(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  void serve();
  void answer(int connection);

  int socket_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};
