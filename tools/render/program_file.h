// FXP program and FXB bank files, read on the host side. The plug-in offers
// no VST 3 call that loads a bank, so the renderer reads the file itself and
// hands the plug-in one program: an opaque program's state chunk through
// setState (the same bytes the plug-in stores in a project), or a
// parameter-list program's values as parameter changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/status.h"

namespace render {

struct ProgramData {
  std::string name;
  bool initialised = true;
  std::vector<std::uint8_t> stateChunk; // opaque programs
  std::vector<double> normalized;       // parameter-list programs, from parameter 0
};

struct BankData {
  int currentProgram = 0;
  std::vector<ProgramData> programs;
};

vst3host::Result<ProgramData> parseProgramFile(const std::vector<std::uint8_t>& bytes);
vst3host::Result<BankData> parseBankFile(const std::vector<std::uint8_t>& bytes);

// The length of the state chunk starting at `at`, or 0 when it does not fit.
std::size_t stateChunkLength(const std::vector<std::uint8_t>& bytes, std::size_t at);

} // namespace render
