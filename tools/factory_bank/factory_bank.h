// Compiles the factory source into the bank the plug-in loads at start-up.
// The bank is written by the instrument's own program store, so it is the
// same opaque FXB a user gets from "Save Bank".
#pragma once

#include "core/halvora.h"
#include "factory_bank/factory_source.h"
#include "programs/program_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace factory {

// The instrument's parameters and program store, without its sound engine,
// configuration file or start-up bank.
class Bank final : public qm::PluginAPIBase {
public:
  Bank() : qm::PluginAPIBase(halvoraConfig()) { declareParameters(*this); }

  bool SerializeState(qm::IByteChunk& chunk) const override { return store.serializeState(chunk); }
  int UnserializeState(const qm::IByteChunk& chunk, int startPos) override {
    return store.unserializeState(chunk, startPos);
  }

  programs::ProgramStore store{*this};
};

// Stores the programs into the bank, each under its name; program 0 is
// current. False (with the reason in error) when they do not fit.
bool fillBank(const std::vector<Program>& programs, Bank& bank, std::string& error);

// Writes the programs as a bank file, atomically; program 0 is current.
// False (with the reason in error) leaves an existing file untouched.
bool writeBank(const std::vector<Program>& programs, const std::string& path, std::string& error);

// Reads, checks and compiles a source file. Returns the one-line error, or
// an empty text when the bank was written.
std::string compile(const std::string& sourcePath, const std::string& bankPath);

// The README's list of the programs: a heading per group, then a table of
// number, name and description.
std::string programTable(const std::vector<Program>& programs);

// The README keeps the generated list between these two lines.
inline constexpr std::string_view kTableBegin =
    "<!-- The program list below is generated from resources/presets/factory.txt by the "
    "build: edit that file, not this list. -->";
inline constexpr std::string_view kTableEnd = "<!-- End of the generated program list. -->";

// The text between the markers; false (with the reason in error) when the
// README does not hold them in order.
bool tableInReadme(std::string_view readme, std::string& table, std::string& error);

// Puts the source's program list into the README between the markers. The
// file is replaced atomically, and only when the list changed. Returns the
// one-line error, or an empty text.
std::string updateReadme(const std::string& sourcePath, const std::string& readmePath);

// The programs' names, groups and descriptions as C++ initialisers, one
// `{"name", "group", "description"},` a line, for a plug-in that lists
// them without reading the bank (the CLAP preset provider).
std::string programCatalogue(const std::vector<Program>& programs);

// Writes the source's catalogue into a file, replaced atomically and only
// when it changed. Returns the one-line error, or an empty text.
std::string writeCatalogue(const std::string& sourcePath, const std::string& outputPath);

} // namespace factory
