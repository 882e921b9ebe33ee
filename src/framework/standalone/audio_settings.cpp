/*
 * Maps each Backend to its lower-case name and back, for the configuration file and the command
 * line.
 */
#include "framework/standalone/audio_settings.h"

#include <array>
#include <utility>

namespace qm::standalone {

namespace {
constexpr std::array<std::pair<Backend, std::string_view>, 4> kBackendNames{{
    {Backend::Auto, "auto"},
    {Backend::Jack, "jack"},
    {Backend::Alsa, "alsa"},
    {Backend::None, "none"},
}};
} // namespace

std::string_view backendName(Backend backend) {
  for (const auto& [value, name] : kBackendNames)
    if (value == backend) return name;
  // A value that is not in the table is named "auto".
  return "auto";
}

// Only an exact, case-sensitive match with one of the four names is accepted; anything else gives
// nullopt.
std::optional<Backend> parseBackend(std::string_view text) {
  for (const auto& [value, name] : kBackendNames)
    if (name == text) return value;
  return std::nullopt;
}

} // namespace qm::standalone
