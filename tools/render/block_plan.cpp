/*
 * Walks the sorted events once, carrying `next` from block to block, so each event before
 * totalSamples falls in one block. A block runs to the next grid line unless a program change
 * after its start, or a second point for a queue at a later sample, cuts it short. Either cut lies
 * past `start`, so the loop always advances.
 */
#include "render/block_plan.h"

#include <algorithm>
#include <map>

namespace render {

std::vector<PlannedBlock> planBlocks(const std::vector<SampleEvent>& events,
                                     std::int64_t totalSamples, std::int32_t blockSize) {
  std::vector<PlannedBlock> blocks;
  if (blockSize <= 0) return blocks;
  std::size_t next = 0;
  std::int64_t start = 0;
  std::map<std::int64_t, std::int64_t> queued; // queue -> sample of its point in this block
  while (start < totalSamples) {
    // With blockSize 512 and start 700 after a cut, gridEnd is 1024, so the grid resumes.
    const std::int64_t gridEnd = (start / blockSize + 1) * blockSize;
    std::int64_t end = std::min(gridEnd, totalSamples);
    const std::size_t first = next;
    queued.clear();
    while (next < events.size() && events[next].sample < end) {
      const SampleEvent& e = events[next];
      if (e.event.kind == EventKind::programChange && e.sample > start) {
        end = e.sample;
        break;
      }
      if (e.queue >= 0) {
        const auto [at, added] = queued.try_emplace(e.queue, e.sample);
        // A second value at the same sample simply replaces the first.
        if (!added && at->second != e.sample) {
          end = e.sample;
          break;
        }
      }
      ++next;
    }
    blocks.push_back({start, static_cast<std::int32_t>(end - start), first, next});
    start = end;
  }
  return blocks;
}

} // namespace render
