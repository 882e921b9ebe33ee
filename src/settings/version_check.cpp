/*
 * Builds the version service's addresses, reads a reply body as a release number and as display
 * text, turns a reply into message boxes, and runs the request on one worker thread.
 * checkVersionAgainstWeb starts the worker, which calls http::get and then evaluateVersionReply,
 * stores the verdict under mutex_ and only then sets finished_. takeVerdict, polled from the main
 * thread, joins the worker once finished_ is set and hands the verdict out once. The worker uses
 * its own copies of the service and release, and the destructor cancels the worker and joins it.
 */
#include "settings/version_check.h"

#include <climits>
#include <utility>

#ifndef HALVORA_MAKER_HOST
#error "HALVORA_MAKER_HOST names the maker's web host (a build setting)"
#endif

namespace {

constexpr std::string_view kVersionPath = "/music/version/?file=halvora";
constexpr std::string_view kDownloadPath = "/music/vst.html";
// The version text goes into a message box: keep it short and printable.
constexpr size_t kMaxVersionText = 64;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where the number starts: after leading blanks and one sign.
size_t numberStart(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && isBlank(body[i])) ++i;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
  return i;
}

// Keeps the first 64 bytes and replaces every byte outside printable ASCII, except newline and
// tab, with '?'. Raw server bytes therefore never reach the message box as control characters.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kMaxVersionText)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u < 0x7f) || c == '\n' || c == '\t' ? c : '?';
  }
  return out;
}

VersionBox okBox(std::string text) {
  return {VersionBox::Kind::OK, std::move(text), kVersionCheckCaption, {}};
}

} // namespace

VersionService VersionService::maker() {
  return at("https", HALVORA_MAKER_HOST);
}

VersionService VersionService::at(std::string_view scheme, std::string_view host) {
  VersionService service;
  service.hostName = std::string(host);
  const std::string root = std::string(scheme) + "://" + std::string(host);
  service.webAddress = root;
  service.endpoint = root + std::string(kVersionPath);
  service.downloadPage = root + std::string(kDownloadPath);
  return service;
}

// Digits accumulate in a long long that is capped at INT_MAX + 1, so a run of any length cannot
// overflow. "-2147483648" reaches the cap and returns INT_MIN, and a longer positive run returns
// INT_MAX.
int releaseNumberOf(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && isBlank(body[i])) ++i;
  const bool negative = i < body.size() && body[i] == '-';
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
  long long value = 0;
  for (; i < body.size() && isDigit(body[i]); ++i) {
    value = value * 10 + (body[i] - '0');
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// First digit, ".", second digit, ".", then the rest from the third digit on,
// skipping it when it is a 0.
std::string versionTextOf(std::string_view body) {
  // Example: " +1203\n" loses its blank and sign to become "1203\n". Its third digit is '0', so it
  // is skipped, giving "1.2.3\n".
  const std::string_view b = body.substr(numberStart(body));
  // With fewer than three characters left nothing is formatted; "95" stays "95".
  if (b.size() < 3) return printable(b);
  std::string text{b[0], '.', b[1], '.'};
  text += b[2] == '0' ? b.substr(3) : b.substr(2);
  return printable(text);
}

VersionVerdict evaluateVersionReply(const http::Reply& reply, const VersionService& service,
                                    const Release& release) {
  VersionVerdict verdict;
  const VersionBox errorBox = okBox("An error occurred while contacting " + service.hostName + ".");
  // An error status carries the server's complaint, not a release number.
  if (!reply.succeeded() || reply.body.empty()) {
    // A non-2xx status or an empty body ends here with only the error box, before any number is
    // read.
    verdict.result = VersionVerdict::kNoReply;
    verdict.boxes.push_back(errorBox);
    return verdict;
  }
  // A body that broke off is still evaluated below; the result records the break.
  verdict.result = reply.complete ? VersionVerdict::kDone : VersionVerdict::kReadError;

  // Any '<' is taken as an HTML page. kWebPage replaces kReadError, and no update is offered.
  if (reply.body.find('<') != std::string::npos) {
    verdict.result = VersionVerdict::kWebPage;
    verdict.boxes.push_back(okBox("Invalid call to " + service.hostName + "."));
    return verdict;
  }

  // A body without digits reads as 0 and counts as up to date for any release number of 0 or more.
  // Release 1104 with a reply of 1110 gets the Yes/No offer showing 1.1.10.
  if (releaseNumberOf(reply.body) <= release.number) {
    verdict.boxes.push_back(okBox("Your version is up to date."));
  } else {
    VersionBox offer;
    offer.kind = VersionBox::Kind::YesNo;
    offer.caption = "New Version of " + release.product + " Detected";
    offer.text = "A new version of " + release.product + " is available.\n\n" +
                 "\tYour version: \t" + release.text + "\n" + "\tNew version: \t" +
                 versionTextOf(reply.body) + "\n" + "\nDo you want to go to " + service.webAddress +
                 " to get the new version?";
    offer.openUnlessNo = service.downloadPage;
    verdict.boxes.push_back(std::move(offer));
  }
  // A reply that broke off gets its up-to-date box or offer first, and the error box after it.
  if (verdict.result != VersionVerdict::kDone) verdict.boxes.push_back(errorBox);
  return verdict;
}

VersionCheck::VersionCheck(VersionService service, Release release)
    : service_(std::move(service)), release_(std::move(release)) {}

VersionCheck::~VersionCheck() {
  // Set before joining, so a running http::get stops at its next progress poll instead of running
  // until its timeouts.
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
}

// The thread stays joinable after it finishes until takeVerdict joins it, so a verdict not yet
// taken keeps the check busy.
bool VersionCheck::busy() const {
  return worker_.joinable();
}

bool VersionCheck::checkVersionAgainstWeb() {
  if (busy()) return false;
  // Reset before the worker starts, so flags left over from an earlier request can neither cancel
  // nor finish this one.
  finished_.store(false);
  cancel_.store(false);
  // The service and release are captured by copy, so a setService call during a request affects
  // only the next one. cancel_, mutex_, verdict_ and finished_ are reached through this, which the
  // destructor's join keeps alive for the worker's whole run.
  worker_ = std::thread([this, service = service_, release = release_] {
    const http::Reply reply =
        http::get(service.endpoint, service.timeouts, http::kDefaultMaxBody, &cancel_);
    VersionVerdict verdict = evaluateVersionReply(reply, service, release);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      verdict_ = std::move(verdict);
    }
    // Set only after the verdict is stored, so a takeVerdict call that sees true finds the verdict
    // in place.
    finished_.store(true);
  });
  return true;
}

std::optional<VersionVerdict> VersionCheck::takeVerdict() {
  // Joining only after finished_ is set keeps the main thread from waiting on the network. After
  // the join worker_ is no longer joinable, so a second call returns empty.
  if (!worker_.joinable() || !finished_.load()) return std::nullopt;
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(verdict_, std::nullopt);
}

void VersionCheck::setService(VersionService service) {
  service_ = std::move(service);
}
