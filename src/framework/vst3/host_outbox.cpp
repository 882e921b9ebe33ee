#include "framework/vst3/host_outbox.h"

namespace qm::vst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

void HostOutbox::setHandler(IComponentHandler* handler, IComponentHandler2* handler2) {
  if (handler != handler_) {
    calls_.clear();
    restartFlags_ = 0;
  }
  handler_ = handler;
  handler2_ = handler2;
}

void HostOutbox::post(const Call& call) {
  if (!handler_) return;
  if (mayCallHost() && !flushing_) {
    // Whatever waits was asked for first.
    flush();
    deliver(call);
    return;
  }
  calls_.push_back(call);
}

void HostOutbox::postRestart(int32 flags) {
  if (!handler_ || flags == 0) return;
  restartFlags_ |= flags;
  if (mayCallHost()) flush();
}

void HostOutbox::release() {
  if (--holdDepth_ == 0) flush();
}

void HostOutbox::flush() {
  if (!mayCallHost() || flushing_ || !handler_) return;
  flushing_ = true;
  // The host may answer with calls that post again; they queue behind, and
  // a host and plug-in that keep answering each other cannot hold the main
  // thread here: what is left waits for the next flush.
  constexpr int kMaxRounds = 4;
  for (int round = 0; round < kMaxRounds && !empty(); ++round) {
    delivering_.swap(calls_);
    for (const Call& call : delivering_) deliver(call);
    delivering_.clear();
    const int32 flags = restartFlags_;
    restartFlags_ = 0;
    if (flags != 0) handler_->restartComponent(flags);
  }
  flushing_ = false;
}

void HostOutbox::deliver(const Call& call) {
  switch (call.kind) {
  case Kind::beginEdit:
    handler_->beginEdit(call.id);
    break;
  case Kind::performEdit:
    handler_->performEdit(call.id, call.value);
    break;
  case Kind::endEdit:
    handler_->endEdit(call.id);
    break;
  case Kind::startGroupEdit:
    if (handler2_) handler2_->startGroupEdit();
    break;
  case Kind::finishGroupEdit:
    if (handler2_) handler2_->finishGroupEdit();
    break;
  }
}

} // namespace qm::vst3
