// The online version check: the maker's server answers a GET of its version
// endpoint with the number of the latest release as decimal digits (1104 for
// release 1.1.4), and the user is told in message boxes whether an update
// exists, and offered the download page when one does.
//
// It runs only when the user asks ("Check Online for Update"). The request
// runs on a worker thread with short timeouts so the host's main thread never
// waits for the network; the main thread polls for the verdict on its idle
// tick and shows the boxes itself. The verdict is plain data, so the rule
// from reply to boxes is tested (and fuzzed) without a network or a window.
#pragma once

#include "settings/http.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Where the maker's server is. The host name is a build setting
// (HALVORA_MAKER_HOST); tests point the endpoint at a server of their own.
struct VersionService {
  std::string hostName;     // shown in the texts: "www.quillmere.com"
  std::string webAddress;   // the maker's web site
  std::string endpoint;     // the version endpoint
  std::string downloadPage; // opened when the user wants the update
  http::Timeouts timeouts;

  // The maker's own server, from the build setting.
  static VersionService maker();
  // The same paths on another host (scheme://host[:port]).
  static VersionService at(std::string_view scheme, std::string_view host);
};

// The release that asks.
struct Release {
  int number = 0;      // the release number, as the maker's reply gives it
  std::string text;    // the version as the user reads it
  std::string product; // the product's name
};

struct VersionBox {
  enum class Kind { OK, YesNo };
  Kind kind = Kind::OK;
  std::string text;
  std::string caption;
  std::string openUnlessNo; // a Yes/No box: the address opened unless answered No
};

struct VersionVerdict {
  // What checkVersionAgainstWeb reports: the exchange worked (whatever its
  // outcome), no usable reply, a web page instead of a number, a reply that
  // broke off (still evaluated).
  static constexpr int kDone = 0;
  static constexpr int kNoReply = -1;
  static constexpr int kWebPage = -3;
  static constexpr int kReadError = -5;

  int result = kDone;
  std::vector<VersionBox> boxes; // shown one after the other
};

inline constexpr const char* kVersionCheckCaption = "Check Online for Update";

// The reply's body as a release number, read as the C library's atoi reads
// it (leading blanks and a sign allowed, 0 without digits), but limited to
// the int range instead of overflowing.
int releaseNumberOf(std::string_view body);
// The release number as the user reads it: 1104 -> "1.1.4", 1110 ->
// "1.1.10", 2003 -> "2.0.3"; what follows the digits is kept as it came.
std::string versionTextOf(std::string_view body);
// The boxes and the result for a reply.
VersionVerdict evaluateVersionReply(const http::Reply& reply, const VersionService& service,
                                    const Release& release);

class VersionCheck {
public:
  VersionCheck(VersionService service, Release release);
  // Cancels a request still running and waits for its thread, which ends
  // within the network library's cancellation delay (about a second).
  ~VersionCheck();
  VersionCheck(const VersionCheck&) = delete;
  VersionCheck& operator=(const VersionCheck&) = delete;

  // Starts a request on a worker thread. Ignored (false) while one is
  // running or its verdict has not been taken yet.
  bool checkVersionAgainstWeb();
  bool busy() const;
  // The verdict, once, after the request ended; empty before.
  std::optional<VersionVerdict> takeVerdict();

  // Takes effect with the next request.
  void setService(VersionService service);
  const VersionService& service() const { return service_; }

private:
  VersionService service_;
  Release release_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::optional<VersionVerdict> verdict_; // under mutex_
};
