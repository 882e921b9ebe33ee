/*
 * Tests the queue that stands between plug-in code and the host's component handler. A call posted
 * outside any host call and outside any hold goes straight to the handler. Between enterHostCall
 * and leaveHostCall, or under nested hold and release, calls wait in post order and restart flags
 * merge into one restartComponent. Waiting calls reach the handler at the outermost release or at
 * a flush, but only when no host call is underway.
 */
#include "framework/vst3/host_outbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/component_handler.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using qm::vst3::HostOutbox;
using vst3host::HandlerCall;
using Kind = HandlerCall::Kind;

class Outbox : public ::testing::Test {
protected:
  // The same recording handler takes both slots, so every forwarded call lands in one ordered
  // list.
  void SetUp() override { outbox.setHandler(handler.get(), handler.get()); }

  // Only the kind of each recorded call, so a test can compare the order without the values.
  std::vector<Kind> kinds() const {
    std::vector<Kind> result;
    for (const HandlerCall& call : handler->calls()) result.push_back(call.kind);
    return result;
  }

  IPtr<vst3host::ComponentHandler> handler = vst3host::makeHostObject<vst3host::ComponentHandler>();
  HostOutbox outbox;
};

TEST_F(Outbox, OutsideHostCallsAndHoldsCallsGoStraightThrough) {
  // No host call and no hold: each post and the restart reach the handler at once, and nothing is
  // left waiting.
  outbox.post({HostOutbox::Kind::beginEdit, 13});
  outbox.post({HostOutbox::Kind::performEdit, 13, 0.25});
  outbox.postRestart(kParamValuesChanged);
  EXPECT_EQ(kinds(),
            (std::vector<Kind>{Kind::beginEdit, Kind::performEdit, Kind::restartComponent}));
  EXPECT_DOUBLE_EQ(handler->calls()[1].value, 0.25);
  EXPECT_TRUE(outbox.empty());
}

TEST_F(Outbox, InsideAHostCallEverythingWaitsAndRestartsFoldIntoOne) {
  // Inside the host call, the three restarts fold into one whose flags are ORed. It is delivered
  // after the waiting edit, even though the first restart was posted before that edit.
  outbox.enterHostCall();
  outbox.postRestart(kParamValuesChanged);
  outbox.post({HostOutbox::Kind::performEdit, 65537, 1.0});
  outbox.postRestart(kLatencyChanged);
  outbox.postRestart(kParamValuesChanged);
  // A flush during a host call delivers nothing.
  outbox.flush();
  EXPECT_TRUE(handler->calls().empty());
  outbox.leaveHostCall();
  // Leaving the host's call is still inside it, as far as the host knows.
  EXPECT_TRUE(handler->calls().empty());

  outbox.flush();
  ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::performEdit, Kind::restartComponent}));
  EXPECT_EQ(handler->calls()[1].flags, kParamValuesChanged | kLatencyChanged);
  // The first flush emptied the queue, so a second one adds no call.
  outbox.flush();
  EXPECT_EQ(handler->calls().size(), 2u);
}

TEST_F(Outbox, HoldsDeliverAtTheOutermostReleaseUnlessAHostCallIsUnderway) {
  // Two holds: the first release only lowers the count, and the second delivers.
  outbox.hold();
  outbox.hold();
  outbox.post({HostOutbox::Kind::beginEdit, 1});
  outbox.release();
  EXPECT_TRUE(handler->calls().empty());
  outbox.release();
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::beginEdit});

  handler->clear();
  outbox.enterHostCall();
  // A release inside a host call does not deliver, even at the outermost hold; only a flush after
  // leaveHostCall does.
  outbox.hold();
  outbox.postRestart(kParamValuesChanged);
  outbox.release();
  EXPECT_TRUE(handler->calls().empty());
  outbox.leaveHostCall();
  outbox.flush();
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::restartComponent});
}

TEST_F(Outbox, WaitingCallsGoBeforeANewOneAndGroupsKeepTheirOrder) {
  outbox.hold();
  outbox.post({HostOutbox::Kind::startGroupEdit});
  outbox.post({HostOutbox::Kind::performEdit, 2, 0.5});
  outbox.release();
  // finishGroupEdit waits under two holds and must still reach the handler before the endEdit
  // posted later.
  outbox.hold();
  outbox.post({HostOutbox::Kind::finishGroupEdit});
  outbox.hold(); // still held: the end of the group waits
  outbox.release();
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::startGroupEdit, Kind::performEdit}));
  outbox.release();
  outbox.post({HostOutbox::Kind::endEdit, 2});
  EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::startGroupEdit, Kind::performEdit,
                                        Kind::finishGroupEdit, Kind::endEdit}));
  // The recording handler marks the edit that came between the start and the finish of the group.
  EXPECT_TRUE(handler->calls()[1].inGroupEdit);
}

// A host that answers a restart with calls that ask for another restart
// must not keep the main thread in the delivery for ever.
class AnsweringHandler : public vst3host::ComponentHandler {
public:
  // Answers each restart by posting another one and flushing from inside the delivery, as a host
  // that reacts re-entrantly would.
  tresult PLUGIN_API restartComponent(int32 flags) override {
    outbox->postRestart(kParamTitlesChanged);
    outbox->flush();
    return ComponentHandler::restartComponent(flags);
  }
  HostOutbox* outbox = nullptr;
};

TEST_F(Outbox, RestartsAskedForDuringADeliveryFollowButNeverEndlessly) {
  IPtr<AnsweringHandler> answering = vst3host::makeHostObject<AnsweringHandler>();
  answering->outbox = &outbox;
  // No second handler here; only restarts are posted.
  outbox.setHandler(answering.get(), nullptr);
  outbox.enterHostCall();
  outbox.postRestart(kParamValuesChanged);
  outbox.leaveHostCall();
  outbox.flush();
  const std::vector<HandlerCall> calls = answering->calls();
  // At least the first restart and one answer arrive; the outbox stops the chain instead of
  // looping.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].flags, kParamValuesChanged);
  EXPECT_EQ(calls[1].flags, kParamTitlesChanged);
  // The last answer waits for the next flush.
  EXPECT_FALSE(outbox.empty());
}

TEST_F(Outbox, WithoutAHandlerNothingIsKeptForALaterOne) {
  // With no handler, posts are dropped, not queued.
  outbox.setHandler(nullptr, nullptr);
  outbox.postRestart(kParamValuesChanged);
  outbox.post({HostOutbox::Kind::beginEdit, 3});
  EXPECT_TRUE(outbox.empty());

  outbox.setHandler(handler.get(), handler.get());
  outbox.enterHostCall();
  outbox.postRestart(kParamValuesChanged);
  IPtr<vst3host::ComponentHandler> other = vst3host::makeHostObject<vst3host::ComponentHandler>();
  // Replacing the handler while a restart waits drops it: neither the old nor the new handler sees
  // it.
  outbox.setHandler(other.get(), other.get());
  outbox.leaveHostCall();
  outbox.flush();
  EXPECT_TRUE(handler->calls().empty());
  EXPECT_TRUE(other->calls().empty());
}

} // namespace
