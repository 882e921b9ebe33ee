// The one HTTP request the instrument makes: a GET of a short text from the
// maker's server (the online version check). libcurl does the work; this
// wrapper fixes what the instrument relies on:
//
//   - it never waits longer than the timeouts, and can be cancelled from
//     another thread (a closing plug-in must not wait for the network);
//   - the body is read in pieces and kept up to a limit, and the reply says
//     whether it ended normally, so a broken transfer is still evaluated;
//   - only http and https are spoken, redirects included.
//
// It blocks its caller: run it on a worker thread, never on the host's
// main thread or the audio thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace http {

struct Timeouts {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds total{6000};
};

struct Reply {
  std::string body;      // what arrived, at most the limit given
  long status = 0;       // the HTTP status, 0 when no reply arrived
  bool complete = false; // the body ended normally (not cut, broken or timed out)

  bool succeeded() const { return status >= 200 && status < 300; }
};

// Bodies the instrument asks for are a few bytes; a larger one is cut here.
inline constexpr std::size_t kDefaultMaxBody = 16 * 1024;

// GET url. cancel, when given, is polled during the transfer; setting it
// ends the request early (the reply is then incomplete).
Reply get(const std::string& url, const Timeouts& timeouts, std::size_t maxBody = kDefaultMaxBody,
          const std::atomic<bool>* cancel = nullptr);

} // namespace http
