// Standard MIDI Files (format 0 and 1) into a score, through libsmf. The
// chunk and event layout is checked here first, because libsmf trusts
// lengths and reads past the end of truncated files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"
#include "render/score.h"

namespace render {

// Empty when the bytes are a well-formed format 0 or 1 file; otherwise a
// sentence naming the first fault and where it is.
std::string checkMidiFileLayout(const std::vector<std::uint8_t>& bytes);

// Every channel message of every track, timed by the file's tempo map.
vst3host::Result<Score> midiBytesToScore(const std::vector<std::uint8_t>& bytes);
vst3host::Result<Score> readMidiFile(const std::string& path);

} // namespace render
