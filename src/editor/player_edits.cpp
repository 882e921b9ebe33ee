/*
 * Records the player's edits as whole-sound snapshots of every parameter's value, taken before and
 * after each bracketed change; undo and redo write a snapshot back through setSound. Compare swaps
 * the edited sound for the stored program and back again. The history belongs to one program and
 * is dropped lazily, when it is next consulted under another.
 */
#include "editor/player_edits.h"

#include "core/halvora.h"

namespace editor {

PlayerEdits::Sound PlayerEdits::current() const {
  Sound sound;
  for (int i = 0; i < instrument_.NParams(); ++i) sound.push_back(instrument_.GetParam(i)->Value());
  return sound;
}

void PlayerEdits::followProgram() const {
  const int program = instrument_.GetCurrentPresetIdx();
  if (!steps_.empty() && steps_.back().program != program) {
    steps_.clear();
    done_ = 0;
  }
}

void PlayerEdits::changeBegins() {
  if (depth_++ == 0) before_ = current();
}

void PlayerEdits::changeEnds() {
  // An end without a begin is ignored, and inner brackets only lower the depth, so only the
  // outermost end records a step.
  if (depth_ == 0 || --depth_ > 0) return;
  Sound after = current();
  if (after == before_) return;
  followProgram();
  // What is heard now is the sound being edited.
  comparing_ = false;
  // A new step drops whatever could still be redone: with 5 steps and 3 done, the list becomes 4
  // steps, all done. Past 100 steps the oldest is dropped.
  steps_.resize(done_);
  steps_.push_back({instrument_.GetCurrentPresetIdx(), std::move(before_), std::move(after)});
  if (steps_.size() > kMostSteps) steps_.erase(steps_.begin());
  done_ = steps_.size();
}

bool PlayerEdits::comparing() const {
  return comparing_ && comparedProgram_ == instrument_.GetCurrentPresetIdx();
}

bool PlayerEdits::canUndo() const {
  followProgram();
  return !comparing() && done_ > 0;
}

bool PlayerEdits::canRedo() const {
  followProgram();
  return !comparing() && done_ < steps_.size();
}

bool PlayerEdits::undo() {
  if (!canUndo()) return false;
  --done_;
  instrument_.setSound(steps_[done_].before);
  return true;
}

bool PlayerEdits::redo() {
  if (!canRedo()) return false;
  instrument_.setSound(steps_[done_].after);
  ++done_;
  return true;
}

void PlayerEdits::toggleCompare() {
  const int program = instrument_.GetCurrentPresetIdx();
  if (comparing()) {
    comparing_ = false;
    instrument_.setSound(edited_);
    return;
  }
  edited_ = current();
  comparedProgram_ = program;
  comparing_ = instrument_.recallStoredSound();
}

} // namespace editor
