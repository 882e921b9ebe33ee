// The engine's sound, pinned: every factory program plays a single note and a
// chord at 44.1 and 48 kHz in host blocks of 64 and 333 samples, and excerpts
// of all eight channels must match tests/data/pinned_sound.bin within 1e-9 of
// each channel's peak. Summing voices in another order may move the last
// bits; anything more is a change of sound.
//
// The reference is regenerated on purpose only, after a deliberate change of
// the sound or of the factory bank:
//
//   HALVORA_PIN_SOUND=write build/release/tests/core/test_core --gtest_filter='PinnedSound.*'
//
// writes tests/data/pinned_sound.bin in the source tree; commit it with the
// change that made it necessary and say why.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/halvora.h"
#include "core/instance_fixture.h"

namespace {

constexpr int kPrograms = 64;
constexpr int kChannels = Halvora::kNumOutputs;
constexpr int kExcerpt = 16; // samples kept per channel
constexpr double kHeldSeconds = 0.15;
constexpr double kReleaseSeconds = 0.1;
constexpr double kTolerance = 1e-9;     // of the channel's peak
constexpr double kScale = 1073741824.0; // 2^30: excerpts are stored as fractions of the peak
constexpr char kMagic[8] = {'H', 'V', 'P', 'I', 'N', '1', 0, 0};

struct Case {
  bool chord;
  double sampleRate;
  int hostBlock;
};
constexpr Case kCases[] = {{false, 44100.0, 64},  {false, 44100.0, 333}, {false, 48000.0, 64},
                           {false, 48000.0, 333}, {true, 44100.0, 64},   {true, 44100.0, 333},
                           {true, 48000.0, 64},   {true, 48000.0, 333}};

struct Render {
  std::array<double, kChannels> peak{};
  std::array<std::array<int32_t, kExcerpt>, kChannels> excerpt{};
};

std::string referencePath() {
  return std::string(HALVORA_SOURCE_DIR) + "/tests/data/pinned_sound.bin";
}

// Where the excerpt samples lie: spread over the whole render, off any
// regular grid so no two land on the same phase of a control block.
int excerptPosition(int k, int total) {
  return static_cast<int>((k + 0.5) * total / kExcerpt) + (k * 37) % 23;
}

std::array<std::vector<double>, kChannels> render(Halvora& plug, const Case& c) {
  const std::vector<std::pair<int, int>> notes =
      c.chord ? std::vector<std::pair<int, int>>{{48, 100}, {52, 90},  {55, 110}, {60, 127},
                                                 {64, 80},  {67, 100}, {72, 64},  {36, 120}}
              : std::vector<std::pair<int, int>>{{48, 100}};
  const int held = static_cast<int>(kHeldSeconds * c.sampleRate);
  const int total = held + static_cast<int>(kReleaseSeconds * c.sampleRate);
  std::array<std::vector<double>, kChannels> out;
  std::array<std::vector<double>, kChannels> block;
  std::array<double*, kChannels> pointers{};
  for (int ch = 0; ch < kChannels; ++ch) {
    block[ch].assign(static_cast<size_t>(c.hostBlock), 0.0);
    pointers[ch] = block[ch].data();
    out[ch].reserve(static_cast<size_t>(total));
  }
  for (auto [note, velocity] : notes) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOn(note, velocity, 0));
  bool released = false;
  for (int done = 0; done < total;) {
    if (!released && done >= held) {
      for (auto [note, velocity] : notes) plug.ProcessMidiMsg(qm::IMidiMsg::NoteOff(note, 0));
      released = true;
    }
    const int n = std::min(c.hostBlock, total - done);
    plug.ProcessBlock(nullptr, pointers.data(), n);
    for (int ch = 0; ch < kChannels; ++ch)
      out[ch].insert(out[ch].end(), block[ch].begin(), block[ch].begin() + n);
    done += n;
  }
  return out;
}

Render measure(const std::array<std::vector<double>, kChannels>& audio) {
  Render r;
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::vector<double>& x = audio[ch];
    for (double v : x) r.peak[ch] = std::max(r.peak[ch], std::abs(v));
    const int total = static_cast<int>(x.size());
    for (int k = 0; k < kExcerpt; ++k) {
      const double v = x[static_cast<size_t>(excerptPosition(k, total))];
      r.excerpt[ch][k] =
          r.peak[ch] > 0.0 ? static_cast<int32_t>(std::llround(v / r.peak[ch] * kScale)) : 0;
    }
  }
  return r;
}

// Every program in every case, in a fixed order.
std::vector<Render> renderAll() {
  std::vector<Render> renders;
  for (const Case& c : kCases) {
    Halvora plug;
    plug.SetupProcessing(64, c.sampleRate, 512);
    plug.SetActive(true);
    EXPECT_TRUE(plug.LoadBankFromFXB(HALVORA_INIT_BANK));
    for (int program = 0; program < kPrograms; ++program) {
      // A fresh instance per program would hide state carried across
      // recalls; one instance per case plays them one after another, the
      // way a user steps through the bank.
      EXPECT_TRUE(plug.RestorePreset(program));
      plug.ProcessMidiMsg(qm::IMidiMsg::ControlChange(123, 0, 0));
      renders.push_back(measure(render(plug, c)));
    }
  }
  return renders;
}

bool write(const std::vector<Render>& renders) {
  std::ofstream file(referencePath(), std::ios::binary | std::ios::trunc);
  file.write(kMagic, sizeof kMagic);
  const uint32_t header[2] = {static_cast<uint32_t>(renders.size()), kExcerpt};
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  for (const Render& r : renders) {
    file.write(reinterpret_cast<const char*>(r.peak.data()), sizeof r.peak);
    file.write(reinterpret_cast<const char*>(r.excerpt.data()), sizeof r.excerpt);
  }
  return static_cast<bool>(file);
}

bool read(std::vector<Render>& renders) {
  std::ifstream file(referencePath(), std::ios::binary);
  char magic[sizeof kMagic] = {};
  uint32_t header[2] = {};
  if (!file.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    return false;
  if (!file.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != kExcerpt)
    return false;
  renders.resize(header[0]);
  for (Render& r : renders) {
    file.read(reinterpret_cast<char*>(r.peak.data()), sizeof r.peak);
    file.read(reinterpret_cast<char*>(r.excerpt.data()), sizeof r.excerpt);
  }
  return static_cast<bool>(file);
}

class PinnedSound : public ::testing::Test, protected test_support::InstanceFixture {};

TEST_F(PinnedSound, EveryFactoryProgramSoundsAsRecorded) {
  const std::vector<Render> now = renderAll();
  const char* mode = std::getenv("HALVORA_PIN_SOUND");
  if (mode && std::string(mode) == "write") {
    ASSERT_TRUE(write(now)) << referencePath();
    GTEST_SKIP() << "wrote " << referencePath();
  }
  std::vector<Render> pinned;
  ASSERT_TRUE(read(pinned)) << "cannot read " << referencePath();
  ASSERT_EQ(pinned.size(), now.size()) << "the reference holds another number of renders";

  int mismatches = 0;
  for (size_t i = 0; i < now.size() && mismatches < 20; ++i) {
    const Case& c = kCases[i / kPrograms];
    const int program = static_cast<int>(i % kPrograms);
    for (int ch = 0; ch < kChannels; ++ch) {
      const double peak = pinned[i].peak[ch];
      const double allowed = kTolerance * peak;
      const bool peakMatches = std::abs(now[i].peak[ch] - peak) <= allowed;
      bool excerptMatches = true;
      for (int k = 0; k < kExcerpt; ++k) {
        // Both quantised to 2^-30 of the peak: half a step each way on top.
        const double was = pinned[i].excerpt[ch][k] / kScale * peak;
        const double is = now[i].excerpt[ch][k] / kScale * now[i].peak[ch];
        if (std::abs(is - was) > allowed + peak / kScale) excerptMatches = false;
      }
      if (!peakMatches || !excerptMatches) {
        ++mismatches;
        ADD_FAILURE() << "program " << program << (c.chord ? " chord" : " note") << " at "
                      << c.sampleRate << " Hz in blocks of " << c.hostBlock << ", channel " << ch
                      << ": peak " << now[i].peak[ch] << " (pinned " << peak << ")"
                      << (excerptMatches ? "" : ", excerpt differs");
      }
    }
  }
}

} // namespace
