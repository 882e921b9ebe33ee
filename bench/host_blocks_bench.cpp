// The instrument as a DAW sees it: the built VST 3 bundle in our test host,
// chords held, at the block sizes hosts use. Reports the time per block and
// "ns/sample"; a host's small blocks should cost little more per sample than
// its large ones.
//
//   bench_host_blocks [benchmark flags]
//
// HALVORA_BENCH_BUNDLE=/path/to/Halvora.vst3 measures another build of the
// bundle (a "before" copy) with the same benchmark.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/block_processor.h"

namespace {

using namespace Steinberg::Vst;

constexpr Steinberg::int32 kLargestBlock = 1024;

void BM_HostBlocks(benchmark::State& state) {
  // Never the user's settings.
  const auto settings = std::filesystem::temp_directory_path() / "halvora-bench-settings";
  std::filesystem::create_directories(settings);
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);

  const char* other = getenv("HALVORA_BENCH_BUNDLE");
  auto instance = vst3host::Instance::load(other ? other : HALVORA_BUNDLE_PATH);
  if (!instance) {
    state.SkipWithError(instance.message().c_str());
    return;
  }
  const auto frames = static_cast<Steinberg::int32>(state.range(0));
  const auto notes = static_cast<Steinberg::int16>(state.range(1));
  (*instance)->setupProcessing(
      {.sampleSize = kSample64, .sampleRate = 48000.0, .maxBlockSize = kLargestBlock});
  (*instance)->setActive(true);
  (*instance)->setProcessing(true);
  vst3host::BlockProcessor block(**instance);
  for (Steinberg::int16 n = 0; n < notes; ++n) block.addNoteOn(0, 0, 36 + n, 0.8f);
  // Past the attacks, into the held chord.
  for (int done = 0; done < 48000; done += frames) block.process(frames);
  for (auto _ : state) benchmark::DoNotOptimize(block.process(frames));
  state.counters["ns/sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rt"] =
      benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HostBlocks)
    ->ArgNames({"block", "notes"})
    ->ArgsProduct({{32, 64, 128, 256, 512, 1024}, {16, 64}});

} // namespace

BENCHMARK_MAIN();
