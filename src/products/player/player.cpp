/*
 * Player owns the instrument, the runner that drives it and the audio host that feeds the runner,
 * building them in that order and closing the audio first when it goes. The last state is a
 * serialized chunk kept in a file beside the config file: restoreLastState reads and applies it,
 * and saveLastState writes it back. Program and preset choices are checked against the bank or the
 * file, and each successful one goes through OnRestoreState, as construction and restoring do.
 */
#include "products/player/player.h"

#include "platform/files.h"
#include "products/player/player_settings.h"

namespace player {

Player::Player(std::string clientName)
    : plugin_(qm::MakeHalvoraPlugin()), runner_(*plugin_), audio_(runner_, std::move(clientName)) {
  plugin_->SetHost(kHostName, 0);
  plugin_->OnParamReset(qm::kReset);
  plugin_->OnRestoreState();
}

Player::~Player() {
  // The audio is closed explicitly, before runner_ and plugin_ are destroyed beneath it.
  audio_.close();
}

const std::string& Player::configPath() const {
  return plugin_->configFile().path();
}

std::string Player::restoreLastState() {
  if (configPath().empty()) return "there is no settings folder to keep it in";
  const std::string path = lastStatePath(configPath());
  // A missing file is a first run, not a problem, so it is reported as nothing.
  if (!platform::fileExists(path)) return {};
  std::string bytes;
  if (!platform::readFile(path, bytes)) return "the last state " + path + " cannot be read";
  qm::IByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  // The chunk is read whole before anything is applied only for a valid
  // chunk; a broken one is refused and the start-up program stays.
  if (plugin_->UnserializeHostState(chunk, 0) < 0) {
    // A refused chunk is followed by reloading the current preset, so the instrument stays on a
    // whole program.
    plugin_->RestorePreset(plugin_->GetCurrentPresetIdx());
    return "the last state " + path + " is damaged";
  }
  plugin_->OnRestoreState();
  return {};
}

bool Player::saveLastState() {
  if (configPath().empty()) return false;
  qm::IByteChunk chunk;
  if (!plugin_->SerializeState(chunk)) return false;
  return platform::replaceFile(lastStatePath(configPath()),
                               std::string_view(reinterpret_cast<const char*>(chunk.GetData()),
                                                static_cast<size_t>(chunk.Size())));
}

bool Player::selectProgram(int index) {
  // An index outside 0 to NPresets()-1 is refused before the bank is touched.
  if (index < 0 || index >= plugin_->NPresets()) return false;
  if (!plugin_->RestorePreset(index)) return false;
  plugin_->OnRestoreState();
  return true;
}

bool Player::loadPreset(const std::string& path) {
  if (!plugin_->LoadPresetFromFXP(path)) return false;
  plugin_->OnRestoreState();
  return true;
}

qm::standalone::AudioSettings Player::savedAudioSettings() const {
  return loadAudioSettings(configPath());
}

void Player::startAudio(const qm::standalone::AudioSettings& settings) {
  audio_.open(settings);
}

bool Player::tick() {
  plugin_->OnIdleTick();
  return audio_.poll();
}

} // namespace player
