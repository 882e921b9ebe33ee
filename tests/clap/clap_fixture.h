// What the tests of the built Halvora.clap share: a settings folder of
// their own, the module loaded into our CLAP host, and the phrase and the
// VST 3 bundle the LV2 tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "claphost/claphost.h"
#include "identity/product.h"
#include "lv2/lv2_fixture.h"

namespace clap_test {

using lv2_test::kMaxBlock;
using lv2_test::kPhraseFrames;
using lv2_test::kRate;
using lv2_test::Note;
using lv2_test::phrase;

class ClapBundle : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    module_ = claphost::Module::load(HALVORA_CLAP_MODULE_PATH, error);
    ASSERT_TRUE(module_) << error;
    instance = open();
  }

  // An instance, initialised; active and processing at the rate unless
  // asked not to be.
  std::unique_ptr<claphost::Instance> open(double rate = kRate, bool start = true,
                                           const claphost::HostOptions& options = {}) {
    std::string error;
    auto created =
        claphost::Instance::create(module_->pluginFactory(), halvora::kClapId, options, error);
    EXPECT_TRUE(created) << error;
    if (!created || !start) return created;
    EXPECT_TRUE(created->activate(rate, kMaxBlock));
    EXPECT_TRUE(created->startProcessing());
    return created;
  }

  claphost::Module& module() { return *module_; }

  std::vector<uint8_t> state(claphost::Instance& which) {
    auto saved = which.saveState();
    EXPECT_TRUE(saved);
    return saved ? *saved : std::vector<uint8_t>{};
  }
  std::vector<uint8_t> state() { return state(*instance); }

  // Renders the phrase in blocks of blockSize; all eight outputs, channel
  // after channel. Velocities go as the VST 3 comparison sends them.
  std::vector<std::vector<float>> render(claphost::Instance& which, int blockSize,
                                         long frames = kPhraseFrames) {
    std::vector<std::vector<float>> out(8);
    for (long start = 0; start < frames; start += blockSize) {
      const long n = std::min<long>(blockSize, frames - start);
      for (const Note& note : phrase()) {
        if (note.on >= start && note.on < start + n)
          which.noteOn(static_cast<uint32_t>(note.on - start), note.key,
                       (static_cast<float>(note.velocity) + 0.5f) / 127.0f);
        if (note.off >= start && note.off < start + n)
          which.noteOff(static_cast<uint32_t>(note.off - start), note.key);
      }
      EXPECT_TRUE(which.process(static_cast<uint32_t>(n)));
      for (int c = 0; c < 8; ++c) {
        const auto& samples = which.output(c / 2, c % 2);
        out[static_cast<size_t>(c)].insert(out[static_cast<size_t>(c)].end(), samples.begin(),
                                           samples.begin() + n);
      }
    }
    return out;
  }

  // Nothing was asked of the host on a thread the format forbids.
  static void expectThreadRuleKept(const claphost::Instance& which) {
    for (const std::string& violation : which.records().threadViolations)
      ADD_FAILURE() << "thread rule broken: " << violation;
  }

  // Declared first: it goes last, after every instance of it.
  std::unique_ptr<claphost::Module> module_;
  bundle_test::ScratchSettings settings;
  std::unique_ptr<claphost::Instance> instance;
};

} // namespace clap_test
