// halvora: the instrument played live, without a DAW, through JACK or ALSA;
// with its editor in a window of its own, or headless.
#include <CLI/CLI.hpp>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "products/player/headless.h"
#include "products/player/player.h"
#include "products/player/player_window.h"

namespace {

using qm::standalone::AudioSettings;
using qm::standalone::Backend;

// Each optional stays empty unless its option is given, so applyArguments overrides only the saved
// settings the user named; an empty midiIn likewise means --midi-in was not given.
struct Arguments {
  bool noUi = false;
  std::optional<std::string> backend;
  std::optional<std::string> device;
  std::optional<int> rate;
  std::optional<int> buffer;
  std::vector<std::string> midiIn;
  std::optional<std::string> midiChannel;
  std::optional<int> program;
  std::optional<std::string> preset;
  bool listDevices = false;
  double meters = 0.0;
  std::string clientName = player::Player::kClientName;
};

// Used both for CLI11's parse errors and for choices refused after parsing, so every bad command
// line ends with status 2 and the same pointer to --help.
int fail(const std::string& message) {
  std::fprintf(stderr, "halvora: %s (see halvora --help)\n", message.c_str());
  return 2;
}

std::string versionText() {
  // HALVORA_PLAYER_VERSION has to expand to a string literal, since it is joined to "halvora " by
  // adjacent-literal concatenation.
  return "halvora " HALVORA_PLAYER_VERSION;
}

int listDevices() {
  const qm::standalone::DeviceList list = qm::standalone::listDevices();
  std::printf("JACK: %s\n", list.jackRunning ? "a server is running" : "no server is running");
  for (const std::string& source : list.jackMidiSources)
    std::printf("  MIDI source %s\n", source.c_str());
  std::printf("ALSA playback devices (--device):\n");
  // alsaDescriptions is read at each index of alsaDevices, so it must hold at least as many
  // entries.
  for (size_t i = 0; i < list.alsaDevices.size(); ++i)
    std::printf("  %-24s %s\n", list.alsaDevices[i].c_str(), list.alsaDescriptions[i].c_str());
  std::printf("ALSA MIDI sources (--midi-in):\n");
  // The problem line comes first, and any sources that were still listed are printed after it.
  if (!list.sequencerProblem.empty()) std::printf("  none: %s\n", list.sequencerProblem.c_str());
  for (const std::string& source : list.sequencerSources) std::printf("  %s\n", source.c_str());
  return 0;
}

// The saved settings with the command line's choices over them; an error
// text for a choice that cannot be.
std::string applyArguments(const Arguments& a, AudioSettings& settings) {
  if (a.backend) {
    const auto backend = qm::standalone::parseBackend(*a.backend);
    if (!backend) return "--backend must be auto, jack, alsa or none, not \"" + *a.backend + "\"";
    settings.backend = *backend;
  }
  if (a.device) {
    if (a.device->empty()) return "--device needs a device name";
    settings.device = *a.device;
    // A device given without --backend switches to ALSA even when the saved backend was JACK; an
    // explicit --backend was set just above and is kept.
    if (!a.backend) settings.backend = Backend::Alsa;
  }
  // Both values were already held to their ranges by CLI::Range during parsing, so they are stored
  // unchecked.
  if (a.rate) settings.sampleRate = *a.rate;
  if (a.buffer) settings.bufferSize = *a.buffer;
  // Any --midi-in replaces the saved list, and "all" adds nothing: "--midi-in all" leaves the list
  // empty, which stands for every source, while "--midi-in all --midi-in 20:0" gives just
  // ["20:0"].
  if (!a.midiIn.empty()) {
    settings.midiInputs.clear();
    for (const std::string& name : a.midiIn)
      if (name != "all") settings.midiInputs.push_back(name);
  }
  if (a.midiChannel) {
    if (*a.midiChannel == "omni") {
      settings.midiChannel = AudioSettings::kOmni;
    } else {
      try {
        size_t used = 0;
        const int channel = std::stoi(*a.midiChannel, &used);
        // `used` must cover the whole text: "3x" parses 3 with used 1 and is refused, and "17" is
        // out of range; std::stoi's own invalid_argument for "abc" falls into the same catch.
        if (used != a.midiChannel->size() || channel < 1 || channel > 16)
          throw std::out_of_range("");
        settings.midiChannel = channel;
      } catch (const std::exception&) {
        return "--midi-channel must be omni or 1 to 16, not \"" + *a.midiChannel + "\"";
      }
    }
  }
  // The empty string means every choice was applied.
  return {};
}

} // namespace

int main(int argc, char** argv) {
  // The user's character set, for the text field's input method (dead keys,
  // compose, other scripts); numbers keep the C locale's form.
  std::setlocale(LC_CTYPE, "");
  Arguments a;
  CLI::App app{"Halvora, the polyphonic instrument, played live through JACK or ALSA.\n"
               "Without --no-ui it opens its editor in a window; the option menu's\n"
               "\"Audio & MIDI\" chooses the device. Settings not given here are the\n"
               "ones saved last (on a first start: the defaults shown).",
               "halvora"};
  app.set_version_flag("--version", versionText());
  app.add_flag("--no-ui", a.noUi, "Run without a window until SIGINT or SIGTERM");
  // The default_str texts are only what --help shows; without the option the optional stays empty
  // and the saved setting is used.
  app.add_option("--backend", a.backend, "auto, jack, alsa or none")->default_str("auto");
  app.add_option("--device", a.device, "ALSA playback device (see --list-devices)")
      ->default_str(std::string(AudioSettings::kDefaultDevice));
  app.add_option("--rate", a.rate, "Sample rate for ALSA, Hz (JACK runs at the server's)")
      ->check(CLI::Range(AudioSettings::kMinRate, AudioSettings::kMaxRate))
      ->default_str(std::to_string(AudioSettings::kDefaultRate));
  app.add_option("--buffer", a.buffer, "Period for ALSA, frames (JACK uses the server's)")
      ->check(CLI::Range(AudioSettings::kMinBuffer, AudioSettings::kMaxBuffer))
      ->default_str(std::to_string(AudioSettings::kDefaultBuffer));
  app.add_option("--midi-in", a.midiIn,
                 "MIDI source to listen to (repeat for more; all = every source)")
      ->default_str("all");
  app.add_option("--midi-channel", a.midiChannel, "omni or 1-16")->default_str("omni");
  // The pointer is kept so that --preset can exclude it, which makes the two options together a
  // parse error.
  auto* program = app.add_option("--program", a.program, "Start on this program of the bank (0-63)")
                      ->check(CLI::Range(0, 63));
  app.add_option("--preset", a.preset, "Start on this program file (.fxp)")
      ->check(CLI::ExistingFile)
      ->excludes(program);
  app.add_flag("--list-devices", a.listDevices, "List the audio devices and MIDI sources and quit");
  // Left at 0 when not given, which the headless loop takes as no meter lines; the window never
  // reads it.
  app.add_option("--meters", a.meters, "Without a window: print xruns and load every N seconds")
      ->check(CLI::PositiveNumber);
  app.add_option("--client-name", a.clientName, "Name of the JACK and sequencer client")
      ->default_str(player::Player::kClientName);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version are printed by CLI11's exit with its status rather than through fail's
    // status 2.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }
  // Devices are listed before any Player is built, so listing neither loads the instrument nor
  // touches the saved state.
  if (a.listDevices) return listDevices();
  if (a.clientName.empty()) return fail("--client-name needs a name");

  // Called before the Player is built, as headless.h asks for it to come before any thread starts.
  player::blockStopSignals();
  player::Player player(a.clientName);
  AudioSettings settings = player.savedAudioSettings();
  // The saved settings are read first and the arguments are laid over them; a refused argument
  // ends the run before any audio opens.
  if (const std::string error = applyArguments(a, settings); !error.empty()) return fail(error);

  // A missing or damaged last state is only reported; --program or --preset come after it, so they
  // override whatever it restored.
  if (const std::string problem = player.restoreLastState(); !problem.empty())
    std::printf("halvora: %s; starting on the start-up program\n", problem.c_str());
  if (a.program && !player.selectProgram(*a.program))
    return fail("program " + std::to_string(*a.program) + " cannot be recalled");
  if (a.preset && !player.loadPreset(*a.preset))
    return fail(*a.preset + " is not a program file this instrument can read");

  if (a.noUi) {
    // Only the headless path opens the audio here; the window is handed the settings instead.
    player.startAudio(settings);
    return player::runHeadless(player, {a.meters});
  }
  return player::runWindow(player, settings);
}
