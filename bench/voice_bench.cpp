// Cost per sample of one voice: process() and updateEGs() on every sample,
// update() once per control block, for each section alone, all three, and a
// voice that is not sounding.
#include "dsp/voice.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBlock = 48; // one control block at 48 kHz

// Bit flags that are ORed into the benchmark argument; kIdle, with no bit set, means no note is
// started.
enum Sections { kSynthe = 1, kBrass = 2, kStrings = 4, kIdle = 0 };

void BM_Voice(benchmark::State& state) {
  // The argument is a section mask; for example, 5 would sound Synthe and Strings.
  const int sections = static_cast<int>(state.range(0));
  double lfo = 0.3;
  VoicePatch patch;
  patch.wave = 2;
  patch.pulseWidth = 0.6;
  patch.vco2Octave = 2;
  patch.vco2Detune = 12;
  patch.cutoff = 8640;
  patch.resonance = 0.4;
  patch.keyTrack = 64;
  patch.envAmount = 3000;
  patch.vcfEnvelope.sustain = 0.5;
  patch.vcaEnvelope.sustain = 1.0;
  patch.attenuator = 1;
  patch.autoDamp = true;
  patch.brass16 = patch.brass8 = true;
  patch.strings16 = patch.strings8 = patch.strings4 = true;
  patch.kbdBalance = 1;
  patch.volumeSynthe = patch.volumeBrass = patch.volumeStrings = 1;
  patch.velSynthe = 0.5;
  patch.brassDetune = 35;
  patch.brassDetuneOn = true;
  patch.stringsDetune = 8;
  patch.stringsDetuneOn = true;
  Voice voice;
  voice.setPatch(&patch);
  voice.setSampleRate(48000.0);
  voice.setPwmSource(&lfo);
  // Each setting is reported as changed once, so the voice sees the patch fields set above before
  // a note starts.
  for (VoiceSetting s :
       {VoiceSetting::vco1Shape, VoiceSetting::vco2Detune, VoiceSetting::brassDetune,
        VoiceSetting::stringsDetune, VoiceSetting::cutoff, VoiceSetting::resonance,
        VoiceSetting::vcfSustain, VoiceSetting::vcaSustain})
    voice.patchChanged(s);
  const VoiceContext context{1, 1, true};
  // With kIdle no note starts, so the run measures a voice that is not sounding.
  if (sections != kIdle)
    voice.setNoteOn(60, 60 * 128, 100, 1, sections & kSynthe, sections & kBrass,
                    sections & kStrings, false, context);

  int offset = 0;
  for (auto _ : state) {
    voice.update(offset, false, context);
    // The offset wraps from 63 back to 0, so it cycles over 64 blocks.
    offset = (offset + 1) & 63; // a slow vibrato keeps the tuning moving
    double sum = 0.0;
    for (int i = 0; i < kBlock; ++i) {
      // Sample 0 gets no separate step: each block makes 47 updateEGs calls for 48 process calls.
      if (i > 0) voice.updateEGs();
      const VoiceOutput out = voice.process();
      sum += out.synthe + out.brass + out.strings;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  // Samples divided by elapsed time, then inverted, gives the time per sample; for example, 48000
  // samples in 4.8 ms is 100 ns each.
  state.counters["ns/sample"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBlock),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Voice)
    ->ArgName("sections")
    ->Arg(kSynthe)
    ->Arg(kBrass)
    ->Arg(kStrings)
    ->Arg(kSynthe | kBrass | kStrings)
    ->Arg(kIdle);

} // namespace

BENCHMARK_MAIN();
