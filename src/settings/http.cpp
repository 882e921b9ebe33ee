/*
 * Performs one blocking HTTP GET with libcurl and collects the body into a Reply. get sets up a
 * fresh easy handle and registers appendBody as the write callback and progress as the
 * transfer-progress callback. Both callbacks receive the same Transfer, which points at the reply
 * being filled, the body limit and the optional cancel flag. The reply is complete only when
 * libcurl reports success and appendBody never had to stop at the limit.
 */
#include "settings/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace http {
namespace {

// curl_global_init is not safe to race with other threads' curl calls; do it
// once, before the first request.
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  Reply* reply;
  std::size_t maxBody;
  const std::atomic<bool>* cancel;
  bool cut = false;
};

// Keeps at most maxBody bytes in total. With maxBody 16384 and 16000 bytes already held, a
// 1000-byte piece appends 384 bytes, marks the transfer cut and returns 0.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::string& body = transfer.reply->body;
  const size_t room = transfer.maxBody - body.size();
  if (bytes > room) {
    body.append(data, room);
    transfer.cut = true;
    return 0; // a short count ends the transfer with an error
  }
  body.append(data, bytes);
  return bytes;
}

// A nonzero return makes libcurl abort the transfer. The flag is polled only while libcurl calls
// this function, which setting CURLOPT_NOPROGRESS to 0 below enables.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  return transfer.cancel && transfer.cancel->load() ? 1 : 0;
}

// Zero or negative durations become 1 ms, so no limit handed to libcurl is 0, which libcurl does
// not read as a short timeout.
long milliseconds(std::chrono::milliseconds duration) {
  return static_cast<long>(duration.count() > 0 ? duration.count() : 1);
}

} // namespace

Reply get(const std::string& url, const Timeouts& timeouts, std::size_t maxBody,
          const std::atomic<bool>* cancel) {
  Reply reply;
  initialiseOnce();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 &curl_easy_cleanup);
  // Without a handle the reply stays as built: empty body, status 0, complete false.
  if (!curl) return reply;
  CURL* handle = curl.get();
  Transfer transfer{&reply, maxBody, cancel};

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 3L);
  // Name resolution must not use signals: we run beside the host's threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(timeouts.connect));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(timeouts.total));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  const CURLcode result = curl_easy_perform(handle);
  // The status is read even after a failed or cancelled transfer; it stays 0 when no response
  // arrived.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  reply.status = status;
  reply.complete = result == CURLE_OK && !transfer.cut;
  return reply;
}

} // namespace http
