// Cuts a render into host blocks. Blocks follow a grid of the host block
// size, and a block ends early where keeping it whole would lose an event:
//
// - the binding keeps only the last point of each parameter queue, so a
//   second value of one controller (or parameter) in a block starts a new
//   block at that value's sample;
// - a program change (the program parameter, which the instrument applies
//   at the start of the block it arrives in) starts a block of its own.
//
// After a cut the grid resumes, so a render without such events has the same
// blocks at any position.
#pragma once

#include <cstdint>
#include <vector>

#include "render/score.h"

namespace render {

struct SampleEvent {
  std::int64_t sample = 0;
  Event event;
  // Controllers and parameters: the queue the value goes to; -1 for the rest.
  std::int64_t queue = -1;
};

struct PlannedBlock {
  std::int64_t start = 0;
  std::int32_t length = 0;
  std::size_t firstEvent = 0; // events [firstEvent, endEvent) belong to it
  std::size_t endEvent = 0;
};

// `events` sorted by sample; those at or after `totalSamples` are left out.
std::vector<PlannedBlock> planBlocks(const std::vector<SampleEvent>& events,
                                     std::int64_t totalSamples, std::int32_t blockSize);

} // namespace render
