// FXP program and FXB bank files, read and written on the host side. The plug-in offers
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

// The program name a state chunk carries; empty for the earlier layout
// without one.
std::string stateChunkName(const std::vector<std::uint8_t>& chunk);

// Gives a program a new name, in the file and in the state chunk it carries.
void renameProgram(ProgramData& program, const std::string& name);

// The opaque program and bank files the instrument itself writes ("Save
// Program", "Save Bank"): the plug-in's state chunks wrapped in the file
// headers, so the instrument and any host load them as their own. The
// plug-in version is major * 10000 + minor * 100 + patch.
std::vector<std::uint8_t> programFile(const ProgramData& program, std::int32_t pluginVersion);
// Uninitialised programs are kept as such; `programs` holds the whole bank.
std::vector<std::uint8_t> bankFile(const BankData& bank, std::int32_t pluginVersion);

} // namespace render
