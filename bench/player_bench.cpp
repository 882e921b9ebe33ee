// The standalone player's audio callback against the plug-in's process for
// the same period (256 frames at 48 kHz, 32-bit float out, 64 voices
// sounding on the first factory program), and the player's start-up time
// headless on a JACK dummy server: from starting the program to the first
// audible sample of a note sent to its MIDI port.
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/halvora.h"
#include "core/param_ids.h"
#include "framework/standalone/plugin_runner.h"
#include "host/block_processor.h"
#include "player/player_process.h"
#include "support/jack_session.h"
#include "support/temp_folder.h"

namespace {

using namespace Steinberg::Vst;

constexpr int kPeriod = 256;
constexpr double kRate = 48000.0;
constexpr int kVoices = 64;
constexpr int kLowestNote = 36;

// Never the user's settings.
void scratchSettings() {
  const auto settings = std::filesystem::temp_directory_path() / "halvora-bench-settings";
  std::filesystem::create_directories(settings);
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
}

void BM_PluginPeriod64Voices(benchmark::State& state) {
  scratchSettings();
  auto instance = vst3host::Instance::load(HALVORA_BUNDLE_PATH);
  if (!instance) {
    state.SkipWithError(instance.message().c_str());
    return;
  }
  (*instance)->setupProcessing(
      {.sampleSize = kSample32, .sampleRate = kRate, .maxBlockSize = kPeriod});
  (*instance)->setActive(true);
  (*instance)->setProcessing(true);
  vst3host::BlockProcessor block(**instance);
  block.addParameterChange(kTridentMode, 0, 0.0);
  for (int n = 0; n < kVoices; ++n)
    block.addNoteOn(0, 0, static_cast<Steinberg::int16>(kLowestNote + n), 0.8f);
  block.process(kPeriod);
  for (auto _ : state) benchmark::DoNotOptimize(block.process(kPeriod));
  state.SetItemsProcessed(state.iterations() * kPeriod);
}
BENCHMARK(BM_PluginPeriod64Voices);

void BM_PlayerPeriod64Voices(benchmark::State& state) {
  scratchSettings();
  Halvora plug;
  plug.LoadBankFromFXB(HALVORA_INIT_BANK);
  plug.RestorePreset(0);
  qm::standalone::PluginRunner runner(plug);
  runner.start(kRate);
  plug.GetParam(kTridentMode)->Set(0.0);
  plug.OnParamChange(kTridentMode, qm::kHost, 0);
  std::array<std::vector<float>, Halvora::kNumOutputs> channels;
  std::array<float*, Halvora::kNumOutputs> outputs{};
  for (size_t c = 0; c < channels.size(); ++c) {
    channels[c].assign(kPeriod, 0.0f);
    outputs[c] = channels[c].data();
  }
  for (int n = 0; n < kVoices; ++n) {
    const uint8_t on[] = {0x90, static_cast<uint8_t>(kLowestNote + n), 102};
    runner.midiIn(on, 3, 0);
  }
  runner.render(outputs.data(), Halvora::kNumOutputs, kPeriod);
  for (auto _ : state) {
    runner.render(outputs.data(), Halvora::kNumOutputs, kPeriod);
    benchmark::DoNotOptimize(channels[0].data());
  }
  state.SetItemsProcessed(state.iterations() * kPeriod);
}
BENCHMARK(BM_PlayerPeriod64Voices);

// Seconds from starting halvora --no-ui until a note sent to it sounds.
void BM_PlayerStartupOnJack(benchmark::State& state) {
  test_support::JackServer server;
  if (!server.running()) {
    state.SkipWithError("jackd -d dummy did not start");
    return;
  }
  int run = 0;
  for (auto _ : state) {
    test_support::TempFolder home;
    test_support::JackProbe probe(1, 5.0);
    // A name of its own each time: the last run's client may still be
    // leaving the graph.
    const std::string name = "halvora-" + std::to_string(run++);
    const auto started = std::chrono::steady_clock::now();
    player_test::PlayerProcess player(home.path(),
                                      {"--no-ui", "--backend", "jack", "--client-name", name});
    if (!probe.waitForPort(name + ":MIDI In") || !probe.connectMidiTo(name + ":MIDI In") ||
        !probe.connectRecorderFrom(name + ":Total L", 0)) {
      state.SkipWithError("the player's ports did not appear");
      return;
    }
    const int64_t now = probe.now();
    probe.startRecording(now);
    test_support::JackProbe::MidiEvent note;
    note.frame = now;
    note.bytes[0] = 0x90;
    note.bytes[1] = 60;
    note.bytes[2] = 100;
    probe.send({note});
    double seconds = -1.0;
    const auto limit = started + std::chrono::seconds(10);
    while (seconds < 0.0 && std::chrono::steady_clock::now() < limit) {
      for (float v : probe.recorded(0)) {
        if (std::fabs(v) > 0.001f) {
          seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
          break;
        }
      }
      if (seconds < 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    player.stop();
    if (seconds < 0.0) {
      state.SkipWithError("no sound within ten seconds");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PlayerStartupOnJack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
