// Feeds arbitrary server replies to the version check's evaluation: the
// first byte picks the HTTP status and whether the body ended normally, the
// rest is the body. Whatever arrives, the verdict is one of the four results
// with one or two boxes, and nothing unprintable reaches a box.
#include "settings/version_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void requirePrintable(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n' && c != '\t') std::abort();
    if (u >= 0x7f) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr long kStatuses[] = {0, 200, 204, 301, 404, 500, 299, 199};
  http::Reply reply;
  reply.status = kStatuses[data[0] & 7];
  reply.complete = (data[0] & 8) != 0;
  reply.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);

  static const VersionService service = VersionService::at("https", "example.test");
  static const Release release{1103, "1.1.3", "Halvora"};
  const VersionVerdict verdict = evaluateVersionReply(reply, service, release);

  switch (verdict.result) {
  case VersionVerdict::kDone:
  case VersionVerdict::kNoReply:
  case VersionVerdict::kWebPage:
    if (verdict.boxes.size() != 1) std::abort();
    break;
  case VersionVerdict::kReadError:
    if (verdict.boxes.size() != 2) std::abort();
    break;
  default:
    std::abort();
  }
  for (const VersionBox& box : verdict.boxes) {
    requirePrintable(box.text);
    requirePrintable(box.caption);
  }
  (void)releaseNumberOf(reply.body);
  requirePrintable(versionTextOf(reply.body));
  return 0;
}
