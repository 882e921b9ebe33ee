// Whole-file reads with the failure named for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"

namespace render {

// `what` names the file's role in the message: "MIDI file", "bank"...
vst3host::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                          const std::string& what);

} // namespace render
