// The online version check: from the server's reply to the boxes the user
// sees, and the request itself against a server of our own on 127.0.0.1
// (never the network): it runs off the caller's thread, ends within its
// timeouts, ignores a second request while one runs and can be cancelled.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "loopback_server.h"
#include "settings/version_check.h"

namespace {

using settings_test::LoopbackServer;
using Kind = VersionBox::Kind;

// The running release: number 1103, shown as 1.1.3. Server numbers are compared against it.
const Release kRelease{1103, "1.1.3", "Halvora"};

// Uses plain http on the loopback server and cuts both timeouts to two seconds, so a failing test
// ends quickly.
VersionService serviceAt(const LoopbackServer& server) {
  VersionService service = VersionService::at("http", server.host());
  service.timeouts.connect = std::chrono::milliseconds(2000);
  service.timeouts.total = std::chrono::milliseconds(2000);
  return service;
}

// The new version text goes in verbatim, so a trailing line break from the server shows up in the
// box.
std::string offerText(const std::string& newVersion, const VersionService& service) {
  return "A new version of Halvora is available.\n\n\tYour version: \t1.1.3\n\tNew version: \t" +
         newVersion + "\n\nDo you want to go to " + service.webAddress + " to get the new version?";
}

// Waits (on this, the "main" thread) for the worker to finish.
VersionVerdict waitForVerdict(VersionCheck& check) {
  // 3000 polls 5 ms apart give about 15 seconds. takeVerdict stays empty until the worker has
  // finished.
  for (int i = 0; i < 3000; ++i) {
    if (auto verdict = check.takeVerdict()) return *verdict;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "no verdict after 15 s";
  return {};
}

// Like atoi: leading blanks and one sign are skipped, digits are read until the first other byte,
// no digits give 0, and overflow clamps to INT_MAX or INT_MIN. "- 5" gives 0 because the sign must
// touch the digits.
TEST(VersionNumber, ReadsLikeAtoiWithoutOverflow) {
  struct Case {
    const char* body;
    int number;
  } cases[] = {
      {"1103", 1103},
      {"1104\n", 1104},
      {"  1104", 1104},
      {"+1104", 1104},
      {"-7", -7},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(releaseNumberOf(c.body), c.number) << c.body;
}

// Leading blanks go, then the first digit, a point, the second digit and a point, then the rest. A
// zero third digit is dropped: "2003" gives 2, 0, then "3". A non-zero one is kept: "1110" gives
// 1.1.10. A trailing line break stays.
TEST(VersionNumber, TextSkipsAZeroThirdDigitAndKeepsTheRest) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"1104", "1.1.4"},
      {"1110", "1.1.10"},
      {"2003", "2.0.3"},
      {"1104\n", "1.1.4\n"},
      {"  1204", "1.2.4"},
      {"12345", "1.2.345"},
      // Control bytes never reach a message box.
      {"1105\x01\x7f", "1.1.5??"},
  };
  for (const Case& c : cases) EXPECT_EQ(versionTextOf(c.body), c.text) << c.body;
}

TEST(VersionReply, EachReplyGivesItsBoxesAndResult) {
  const VersionService service = VersionService::at("https", "example.test");
  const std::string error = "An error occurred while contacting example.test.";
  struct Box {
    Kind kind;
    std::string text;
    std::string caption;
  };
  struct Case {
    const char* name;
    const char* body;
    long status;
    bool complete;
    int result;
    std::vector<Box> boxes;
  };
  const std::string caption = kVersionCheckCaption;
  const std::string offerCaption = "New Version of Halvora Detected";
  // Traced rules: a 200 reply with a number above 1103 gives the offer, otherwise "up to date",
  // and "hello" reads as 0. Markup like these bodies gives -3. An empty body, no reply or a
  // non-200 status gives -1. An incomplete transfer with a number keeps its verdict, adds the
  // error box and returns -5.
  const Case cases[] = {
      {"same release", "1103", 200, true, 0, {{Kind::OK, "Your version is up to date.", caption}}},
      {"older release", "1002", 200, true, 0, {{Kind::OK, "Your version is up to date.", caption}}},
      {"newer release",
       "1104",
       200,
       true,
       0,
       {{Kind::YesNo, offerText("1.1.4", service), offerCaption}}},
      {"line break after",
       "1104\n",
       200,
       true,
       0,
       {{Kind::YesNo, offerText("1.1.4\n", service), offerCaption}}},
      {"web page",
       "<html>1200</html>",
       200,
       true,
       -3,
       {{Kind::OK, "Invalid call to example.test.", caption}}},
      {"empty", "", 200, true, -1, {{Kind::OK, error, caption}}},
      {"no reply", "", 0, false, -1, {{Kind::OK, error, caption}}},
      {"not a number", "hello", 200, true, 0, {{Kind::OK, "Your version is up to date.", caption}}},
      // The server's complaint is not a release number.
      {"error status", "2000", 404, true, -1, {{Kind::OK, error, caption}}},
      // A broken transfer is still evaluated; the error follows the verdict.
      {"broken newer",
       "1104",
       200,
       false,
       -5,
       {{Kind::YesNo, offerText("1.1.4", service), offerCaption}, {Kind::OK, error, caption}}},
      {"broken same",
       "1103",
       200,
       false,
       -5,
       {{Kind::OK, "Your version is up to date.", caption}, {Kind::OK, error, caption}}},
      {"broken page", "<h", 200, false, -3, {{Kind::OK, "Invalid call to example.test.", caption}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const http::Reply reply{c.body, c.status, c.complete};
    const VersionVerdict verdict = evaluateVersionReply(reply, service, kRelease);
    EXPECT_EQ(verdict.result, c.result);
    ASSERT_EQ(verdict.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(verdict.boxes[i].kind, c.boxes[i].kind);
      EXPECT_EQ(verdict.boxes[i].text, c.boxes[i].text);
      EXPECT_EQ(verdict.boxes[i].caption, c.boxes[i].caption);
      // openUnlessNo carries the download page only for the YesNo offer and is empty for OK boxes.
      EXPECT_EQ(verdict.boxes[i].openUnlessNo,
                c.boxes[i].kind == Kind::YesNo ? service.downloadPage : "");
    }
  }
}

// The endpoint, the download page and the web address all use https on the same host.
TEST(VersionService, PathsLieOnTheMakersHost) {
  const VersionService maker = VersionService::maker();
  EXPECT_FALSE(maker.hostName.empty());
  EXPECT_EQ(maker.endpoint, "https://" + maker.hostName + "/music/version/?file=halvora");
  EXPECT_EQ(maker.downloadPage, "https://" + maker.hostName + "/music/vst.html");
  EXPECT_EQ(maker.webAddress, "https://" + maker.hostName);
}

TEST(VersionCheck, AsksTheEndpointAndDeliversTheVerdictOnce) {
  LoopbackServer server(LoopbackServer::ok("1104"));
  VersionCheck check(serviceAt(server), kRelease);
  // Nothing can be taken before a request has been started.
  EXPECT_FALSE(check.takeVerdict());
  ASSERT_TRUE(check.checkVersionAgainstWeb());
  const VersionVerdict verdict = waitForVerdict(check);
  EXPECT_EQ(verdict.result, 0);
  ASSERT_EQ(verdict.boxes.size(), 1u);
  EXPECT_EQ(verdict.boxes[0].kind, Kind::YesNo);
  // The verdict is handed out once, and after that the check is idle again.
  EXPECT_FALSE(check.takeVerdict());
  EXPECT_FALSE(check.busy());
  ASSERT_EQ(server.requestLines().size(), 1u);
  // The server records only the request line, which shows the path and HTTP/1.1 being used.
  EXPECT_EQ(server.requestLines()[0], "GET /music/version/?file=halvora HTTP/1.1");
}

TEST(VersionCheck, ABrokenTransferEndsInTheErrorBoxAfterTheVerdict) {
  LoopbackServer server(LoopbackServer::broken("1103"));
  VersionCheck check(serviceAt(server), kRelease);
  ASSERT_TRUE(check.checkVersionAgainstWeb());
  const VersionVerdict verdict = waitForVerdict(check);
  EXPECT_EQ(verdict.result, -5);
  ASSERT_EQ(verdict.boxes.size(), 2u);
  EXPECT_EQ(verdict.boxes[0].text, "Your version is up to date.");
}

TEST(VersionCheck, NoServerGivesTheErrorBox) {
  int port = 0;
  {
    // The server is destroyed at once, so its port no longer has a listener and the connection
    // fails.
    LoopbackServer gone("");
    port = gone.port();
  }
  VersionCheck check(VersionService::at("http", "127.0.0.1:" + std::to_string(port)), kRelease);
  ASSERT_TRUE(check.checkVersionAgainstWeb());
  const VersionVerdict verdict = waitForVerdict(check);
  EXPECT_EQ(verdict.result, -1);
  ASSERT_EQ(verdict.boxes.size(), 1u);
  EXPECT_EQ(verdict.boxes[0].text,
            "An error occurred while contacting 127.0.0.1:" + std::to_string(port) + ".");
}

TEST(VersionCheck, ASilentServerTimesOutAndASecondRequestMeanwhileIsIgnored) {
  LoopbackServer server("", true);
  VersionService service = serviceAt(server);
  // Only the total timeout is cut to 300 ms; the server accepts the connection but never answers.
  service.timeouts.total = std::chrono::milliseconds(300);
  VersionCheck check(service, kRelease);
  ASSERT_TRUE(check.checkVersionAgainstWeb());
  EXPECT_TRUE(check.busy());
  // A second call while the first is still running returns false and sends nothing, so at most one
  // request line is recorded.
  EXPECT_FALSE(check.checkVersionAgainstWeb());
  const VersionVerdict verdict = waitForVerdict(check);
  EXPECT_EQ(verdict.result, -1);
  EXPECT_LE(server.requestLines().size(), 1u);
  // Once the verdict is taken a new request may start.
  EXPECT_TRUE(check.checkVersionAgainstWeb());
}

TEST(VersionCheck, ClosingWhileTheServerIsSilentDoesNotWaitForTheTimeout) {
  LoopbackServer server("", true);
  VersionService service = serviceAt(server);
  service.timeouts.connect = std::chrono::minutes(2);
  service.timeouts.total = std::chrono::minutes(2);
  const auto start = std::chrono::steady_clock::now();
  {
    VersionCheck check(service, kRelease);
    // Waiting until the server has recorded the request makes sure the destructor cancels a
    // request already in flight.
    ASSERT_TRUE(check.checkVersionAgainstWeb());
    while (server.requestLines().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Far below the two minutes the request would otherwise wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(HttpGet, ABodyAboveTheLimitIsCutAndIncomplete) {
  LoopbackServer server(LoopbackServer::ok(std::string(5000, '7')));
  // maxBody caps the stored body at 1000 of the 5000 bytes sent, and cutting it marks the reply
  // incomplete even though the status is 200.
  const http::Reply reply =
      http::get("http://" + server.host() + "/x", http::Timeouts{}, /*maxBody=*/1000);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, std::string(1000, '7'));
  EXPECT_FALSE(reply.complete);
}

TEST(HttpGet, OnlyHttpAndHttpsAreSpoken) {
  // Any scheme other than http or https gives an empty reply with status 0, the same shape as a
  // failed connection.
  const http::Reply reply = http::get("file:///etc/passwd", http::Timeouts{});
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(reply.status, 0);
  EXPECT_FALSE(reply.complete);
}

} // namespace
