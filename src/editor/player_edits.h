// The player's edits of the sound, undone and redone step by step, and
// "Compare": a switch between the edited sound and the current program as
// it is stored. Every change goes the way a change of many values from the
// editor goes: the values stored and applied, the host told in one group of
// gestures, the controls redrawn.
//
// A step is the sound before and after one change by the player: a gesture
// on a control (begin .. end), or a command that changes many values. Steps
// belong to the program they were made in; another program forgets them.
#pragma once

#include <cstddef>
#include <vector>

class Halvora;

namespace editor {

class PlayerEdits {
public:
  explicit PlayerEdits(Halvora& instrument) : instrument_(instrument) {}

  // Around every change by the player; nested brackets make one step.
  void changeBegins();
  void changeEnds();

  bool canUndo() const;
  bool canRedo() const;
  // False, and nothing changes, when there is nothing to undo or redo, or
  // while comparing.
  bool undo();
  bool redo();

  bool comparing() const;
  // On: the stored program sounds, the edited sound is kept. Off: the
  // edited sound again. An edit made while comparing ends the comparison
  // with the compared sound as the edited one.
  void toggleCompare();

private:
  using Sound = std::vector<double>; // every parameter's real value
  struct Step {
    int program;
    Sound before;
    Sound after;
  };
  static constexpr std::size_t kMostSteps = 100;

  Sound current() const;
  // Forgets the steps of another program.
  void followProgram() const;

  Halvora& instrument_;
  mutable std::vector<Step> steps_;
  mutable std::size_t done_ = 0; // steps_[0 .. done_) are in effect
  int depth_ = 0;
  Sound before_;
  bool comparing_ = false;
  int comparedProgram_ = -1;
  Sound edited_;
};

} // namespace editor
