// The ports of an instrument as the LV2 binding lays them out: one input
// control port per parameter (in parameter order), then the MIDI input and
// MIDI output atom ports, then the audio outputs in channel order. The
// description generator and the binding both count from here, so the
// written description and the running plug-in always agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::lv2 {

struct PortLayout {
  int nParams = 0;
  int nAudioOutputs = 0;

  uint32_t param(int idx) const { return static_cast<uint32_t>(idx); }
  uint32_t midiIn() const { return static_cast<uint32_t>(nParams); }
  uint32_t midiOut() const { return midiIn() + 1; }
  uint32_t audioOut(int channel) const { return midiOut() + 1 + static_cast<uint32_t>(channel); }
  uint32_t count() const { return audioOut(nAudioOutputs); }
  bool isParam(uint32_t port) const { return port < midiIn(); }
  bool isAudioOut(uint32_t port) const { return port >= audioOut(0) && port < count(); }
};

// A port symbol from a display name: lower case letters, digits and
// underscores, starting with a letter ("VCO 1 PW/PWM" -> "vco_1_pw_pwm",
// "Brass 16'" -> "brass_16"). Runs of other characters become one
// underscore; none leads or trails.
std::string portSymbol(std::string_view name);

} // namespace qm::lv2
