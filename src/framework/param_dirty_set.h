// The parameters whose value changed since the audio thread last applied
// them. Any thread marks a parameter after storing its value; the audio
// thread takes them all at once and applies them in index order, so a burst
// of changes (a program recall) reaches the sound in the order of the
// parameter list however the threads interleaved.
//
// Lock-free: one bit per parameter in atomic words, set with fetch_or and
// taken with exchange.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace qm {

class ParamDirtySet {
public:
  static constexpr int kMaxParams = 256;

  // Out-of-range indices are ignored.
  void mark(int idx) {
    if (idx < 0 || idx >= kMaxParams) return;
    words_[static_cast<size_t>(idx / kBits)].fetch_or(uint64_t{1} << (idx % kBits),
                                                      std::memory_order_release);
  }
  void clear() {
    for (auto& word : words_) word.store(0, std::memory_order_relaxed);
  }
  bool any() const {
    for (const auto& word : words_)
      if (word.load(std::memory_order_relaxed) != 0) return true;
    return false;
  }
  // Calls apply(idx) for every marked parameter in ascending order and
  // unmarks it; a parameter marked again meanwhile waits for the next take.
  template <class Apply>
  void take(Apply&& apply) {
    for (size_t w = 0; w < words_.size(); ++w) {
      // Most blocks find nothing: a plain load is much cheaper than an
      // exchange. A mark landing just after it is taken next time.
      if (words_[w].load(std::memory_order_relaxed) == 0) continue;
      uint64_t bits = words_[w].exchange(0, std::memory_order_acq_rel);
      while (bits != 0) {
        const int bit = std::countr_zero(bits);
        bits &= bits - 1;
        apply(static_cast<int>(w) * kBits + bit);
      }
    }
  }

private:
  static constexpr int kBits = 64;
  std::array<std::atomic<uint64_t>, kMaxParams / kBits> words_{};
};

} // namespace qm
