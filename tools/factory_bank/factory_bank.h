// Compiles the factory source into the bank the plug-in loads at start-up.
// The bank is written by the instrument's own program store, so it is the
// same opaque FXB a user gets from "Save Bank".
#pragma once

#include "factory_bank/factory_source.h"

#include <string>
#include <vector>

namespace factory {

// Writes the programs as a bank file, atomically; program 0 is current.
// False (with the reason in error) leaves an existing file untouched.
bool writeBank(const std::vector<Program>& programs, const std::string& path, std::string& error);

// Reads, checks and compiles a source file. Returns the one-line error, or
// an empty text when the bank was written.
std::string compile(const std::string& sourcePath, const std::string& bankPath);

} // namespace factory
