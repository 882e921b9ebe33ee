// Whole-file reads and writes with the failure named for the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"

namespace render {

// `what` names the file's role in the message: "MIDI file", "bank"...
vst3host::Result<std::vector<std::uint8_t>> readWholeFile(const std::string& path,
                                                          const std::string& what);

// Replaces the file atomically: a temporary beside it is written and renamed
// over it, so a failure leaves an existing file as it was. A new file gets
// the permissions any new file of the user gets.
vst3host::Status writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                const std::string& what);

} // namespace render
