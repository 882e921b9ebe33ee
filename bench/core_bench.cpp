// The whole instrument rendering at 48 kHz. "rt" is the real-time factor:
// seconds of audio rendered per second of CPU time.
//
//   bench_core [--simd=SSE4] [benchmark flags]
//
// --simd=NAME keeps the voice renderer on that SIMD target or below
// (SCALAR, SSSE3, SSE4, AVX2, AVX3), as on an older CPU; the target in use
// is printed in the context block.
//
//   bench_core --count=SCENE [--simd=SSE4]
//
// renders one second of a scene (voices64, trident or idle, as the
// benchmarks of those names play it) in 64-sample blocks and nothing else,
// for instruction counts that repeat from run to run:
//
//   valgrind --tool=callgrind --toggle-collect='*renderOneSecond*'
//            build/release/bench/bench_core --count=voices64
//
//   bench_core --digest=SCENE [--simd=SSE4]
//
// prints a digest of every output bit of a scene (voices64, trident, idle;
// strings: the Strings section alone through the stereo flanger; crossed:
// "Trident Mode" with a mono ensemble and a stereo flanger) held
// for a second in 64-sample blocks, then released for a second in
// 333-sample blocks: a change meant to keep the sound must keep it.
#include "core/halvora.h"

#include "dsp/voice_lanes.h"

#include <hwy/targets.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlock = 512;

struct Rig {
  explicit Rig(const std::vector<std::pair<int, double>>& settings) {
    plug = std::make_unique<Halvora>();
    plug->SetupProcessing(64, kSampleRate, kMaxBlock);
    plug->SetActive(true);
    for (auto [index, value] : settings) {
      plug->GetParam(index)->Set(value);
      plug->OnParamChange(index);
    }
    for (auto& ch : channels) ch.assign(kMaxBlock, 0.0);
    for (size_t c = 0; c < channels.size(); ++c) pointers[c] = channels[c].data();
  }
  void hold(int notes) {
    for (int n = 0; n < notes; ++n) plug->ProcessMidiMsg(qm::IMidiMsg::NoteOn(30 + n, 100, 0));
    render(kMaxBlock);
  }
  void release(int notes) {
    for (int n = 0; n < notes; ++n) plug->ProcessMidiMsg(qm::IMidiMsg::NoteOff(30 + n, 0));
  }
  void render(int frames) { plug->ProcessBlock(nullptr, pointers.data(), frames); }
  void renderSeconds(double seconds) {
    for (int done = 0; done < seconds * kSampleRate; done += kMaxBlock) render(kMaxBlock);
  }

  std::unique_ptr<Halvora> plug;
  std::array<std::vector<double>, Halvora::kNumOutputs> channels;
  std::array<double*, Halvora::kNumOutputs> pointers{};
};

const std::vector<std::pair<int, double>> kFullSettings = {
    {kTridentMode, 0},   {kOutputBrass, 1},  {kOutputStrings, 1},  {kBrass8, 1},
    {kStrings16, 1},     {kStrings4, 1},     {kStringsBowing, 1},  {kStereoEnsemble, 1},
    {kFlangerSynthe, 1}, {kFlangerBrass, 1}, {kFlangerStrings, 1}, {kVCO2Octave, 2},
    {kVibDelay, 1}};

// Strings alone, through vibrato, ensemble, equaliser, bowing and the flanger.
const std::vector<std::pair<int, double>> kStringsFlangerSettings = {
    {kTridentMode, 0},    {kOutputSynthe, 0},    {kOutputBrass, 0},    {kOutputStrings, 1},
    {kStrings16, 1},      {kStrings8, 1},        {kStringsBowing, 1},  {kStereoEnsemble, 1},
    {kStringsVibrato, 0}, {kStringsEnsemble, 0}, {kFlangerStrings, 1}, {kStereoFlanger, 1}};

void run(benchmark::State& state, Rig& rig, int block) {
  for (auto _ : state) {
    rig.render(block);
    benchmark::DoNotOptimize(rig.channels[0].data());
  }
  state.counters["rt"] =
      benchmark::Counter(block / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SixtyFourVoicesAllSections(benchmark::State& state) {
  Rig rig(kFullSettings);
  rig.hold(64);
  run(state, rig, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SixtyFourVoicesAllSections)->Arg(64)->Arg(16)->Arg(512);

void BM_TridentEightVoices(benchmark::State& state) {
  auto settings = kFullSettings;
  settings.front() = {kTridentMode, 1};
  Rig rig(settings);
  rig.hold(8);
  run(state, rig, 64);
}
BENCHMARK(BM_TridentEightVoices);

void BM_Idle(benchmark::State& state) {
  Rig rig({});
  run(state, rig, 64);
}
BENCHMARK(BM_Idle);

// The yardstick: a plain scalar rendition of one voice's chain for each of
// 64 voices - a sawtooth from a phase accumulator, four one-pole stages with
// softly clipped feedback, an exponential envelope and a gain - summed to one output.
// It does less per voice than the instrument does, and its figure tells the
// machine's speed at plain scalar code: divide the instrument's figures by
// it to compare runs on a busy or a different machine.
struct PlainVoice {
  double phase = 0.0, increment = 0.0;
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
  double cutoff = 0.2, resonance = 0.5;
  double level = 0.0, target = 1.0, rate = 0.001;
};

[[gnu::noinline]] void renderPlainVoices(std::vector<PlainVoice>& voices, double* out, int n) {
  std::fill(out, out + n, 0.0);
  for (PlainVoice& v : voices) {
    for (int i = 0; i < n; ++i) {
      v.phase += v.increment;
      if (v.phase >= 1.0) v.phase -= 1.0;
      const double saw = 2.0 * v.phase - 1.0;
      const double f = v.s4 * v.s4;
      const double x = saw - 4.0 * v.resonance * v.s4 * (27.0 + f) / (27.0 + 9.0 * f);
      v.s1 += v.cutoff * (x - v.s1);
      v.s2 += v.cutoff * (v.s1 - v.s2);
      v.s3 += v.cutoff * (v.s2 - v.s3);
      v.s4 += v.cutoff * (v.s3 - v.s4);
      v.level += (v.target - v.level) * v.rate;
      out[i] += v.s4 * v.level * 0.1;
    }
  }
}

void BM_PlainScalarChain(benchmark::State& state) {
  std::vector<PlainVoice> voices(64);
  for (size_t k = 0; k < voices.size(); ++k)
    voices[k].increment = 440.0 * std::exp2((static_cast<double>(k) - 34.0) / 12.0) / kSampleRate;
  std::vector<double> out(64);
  for (auto _ : state) {
    renderPlainVoices(voices, out.data(), 64);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rt"] =
      benchmark::Counter(64 / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainScalarChain);

// Eight Strings notes played for a second and released; measured once their
// tails (and the effects' tails) have died away.
void BM_StringsFlangerAfterTails(benchmark::State& state) {
  Rig rig(kStringsFlangerSettings);
  rig.hold(8);
  rig.renderSeconds(1.0);
  rig.release(8);
  rig.renderSeconds(4.0);
  run(state, rig, 64);
}
BENCHMARK(BM_StringsFlangerAfterTails);

// A new instance with the factory bank loaded, set up and switched on, as a
// host creates one on a track (the process-wide tables already exist).
void BM_ConstructWithFactoryBank(benchmark::State& state) {
  for (auto _ : state) {
    auto plug = std::make_unique<Halvora>();
    benchmark::DoNotOptimize(plug->LoadBankFromFXB(HALVORA_INIT_BANK));
    plug->SetupProcessing(64, kSampleRate, kMaxBlock);
    plug->SetActive(true);
    benchmark::DoNotOptimize(plug.get());
  }
  state.SetLabel("per instance");
}
BENCHMARK(BM_ConstructWithFactoryBank)->Unit(benchmark::kMillisecond);

// The first instance of the process also builds the tables shared by all.
double firstInstanceMilliseconds() {
  const auto start = std::chrono::steady_clock::now();
  {
    auto plug = std::make_unique<Halvora>();
    plug->LoadBankFromFXB(HALVORA_INIT_BANK);
    plug->SetupProcessing(64, kSampleRate, kMaxBlock);
    plug->SetActive(true);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The fixed render of --count: the scene is set up and its notes held
// outside the function that callgrind counts.
[[gnu::noinline]] void renderOneSecond(Rig& rig) {
  constexpr int kBlock = 64;
  for (int done = 0; done < kSampleRate; done += kBlock) rig.render(kBlock);
  std::printf("rendered %d samples\n", static_cast<int>(kSampleRate));
}

// A scene of --count and --digest, its notes held (none for an unknown
// scene).
std::unique_ptr<Rig> heldScene(const std::string& scene, int& notes) {
  auto settings = kFullSettings;
  notes = 64;
  if (scene == "trident") {
    settings.front() = {kTridentMode, 1};
    notes = 8;
  } else if (scene == "idle") {
    settings.clear();
    notes = 0;
  } else if (scene == "strings") {
    settings = kStringsFlangerSettings;
    notes = 16;
  } else if (scene == "crossed") {
    // "Trident Mode" with the other channel layouts: a mono ensemble and
    // a stereo flanger.
    settings.front() = {kTridentMode, 1};
    settings.emplace_back(kStereoEnsemble, 0);
    settings.emplace_back(kStereoFlanger, 1);
    notes = 8;
  } else if (scene != "voices64") {
    std::fprintf(stderr, "bench_core: no scene %s (voices64, trident, idle, strings, crossed)\n",
                 scene.c_str());
    return nullptr;
  }
  auto rig = std::make_unique<Rig>(settings);
  rig->hold(notes);
  return rig;
}

int countRender(const std::string& scene) {
  int notes = 0;
  const auto rig = heldScene(scene, notes);
  if (!rig) return 2;
  renderOneSecond(*rig);
  return 0;
}

int digestRender(const std::string& scene) {
  int notes = 0;
  const auto held = heldScene(scene, notes);
  if (!held) return 2;
  Rig& rig = *held;
  uint64_t digest = 0xcbf29ce484222325u; // FNV-1a
  auto renderInto = [&](int block) {
    rig.render(block);
    for (const auto& channel : rig.channels) {
      for (int i = 0; i < block; ++i) {
        uint64_t bits = 0;
        std::memcpy(&bits, &channel[static_cast<size_t>(i)], sizeof bits);
        digest = (digest ^ bits) * 0x100000001b3u;
      }
    }
  };
  for (int done = 0; done < kSampleRate; done += 64) renderInto(64);
  rig.release(notes);
  for (int done = 0; done < kSampleRate; done += 333) renderInto(333);
  std::printf("%s %016llx\n", scene.c_str(), static_cast<unsigned long long>(digest));
  return 0;
}

// Takes --simd=NAME out of the arguments and disables the better targets.
void chooseSimd(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--simd=", 7) != 0) continue;
    const std::string name = argv[i] + 7;
    for (int k = i; k < argc - 1; ++k) argv[k] = argv[k + 1];
    --argc;
    bool found = false;
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
      if (name != hwy::TargetName(target)) continue;
      // Lower bits are the better targets.
      hwy::DisableTargets(target - 1);
      found = true;
    }
    if (!found) std::fprintf(stderr, "bench_core: no SIMD target %s here\n", name.c_str());
    return;
  }
}

} // namespace

int main(int argc, char** argv) {
  // Keep the user's own configuration out of the measurement.
  char folder[] = "/tmp/halvora-bench-XXXXXX";
  if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
  chooseSimd(argc, argv);
  const std::string cleanup = std::string("rm -rf ") + folder;
  for (int i = 1; i < argc; ++i) {
    int result;
    if (std::strncmp(argv[i], "--count=", 8) == 0)
      result = countRender(argv[i] + 8);
    else if (std::strncmp(argv[i], "--digest=", 9) == 0)
      result = digestRender(argv[i] + 9);
    else
      continue;
    return std::system(cleanup.c_str()) == 0 ? result : 1;
  }
  const double first = firstInstanceMilliseconds();
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("first instance", std::to_string(first) + " ms");
  benchmark::AddCustomContext("voice SIMD target",
                              voice_lanes::targetName(voice_lanes::currentTarget()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
