#include "factory_bank/factory_bank.h"

#include "core/halvora.h"
#include "platform/files.h"
#include "programs/program_store.h"

namespace factory {

namespace {

// The instrument's parameters and program store, without its sound engine,
// configuration file or start-up bank.
class BankBuilder final : public qm::PluginAPIBase {
public:
  BankBuilder() : qm::PluginAPIBase(halvoraConfig()) { declareParameters(*this); }

  bool SerializeState(qm::IByteChunk& chunk) const override { return store.serializeState(chunk); }
  int UnserializeState(const qm::IByteChunk& chunk, int startPos) override {
    return store.unserializeState(chunk, startPos);
  }

  programs::ProgramStore store{*this};
};

} // namespace

bool writeBank(const std::vector<Program>& programs, const std::string& path, std::string& error) {
  BankBuilder bank;
  if (programs.size() != static_cast<size_t>(bank.NPresets())) {
    error = "the bank holds " + std::to_string(bank.NPresets()) + " programs, not " +
            std::to_string(programs.size());
    return false;
  }
  for (int i = 0; i < bank.NPresets(); ++i) {
    const Program& program = programs[static_cast<size_t>(i)];
    for (int p = 0; p < bank.NParams(); ++p) bank.GetParam(p)->Set(program.values[p]);
    // An unused program takes the current settings when it is recalled.
    if (!bank.store.RestorePreset(i)) {
      error = "cannot store program " + std::to_string(i);
      return false;
    }
    bank.store.ModifyCurrentPreset(program.name.c_str());
    // Once more, so the settings carry the new name too.
    bank.store.ModifyCurrentPreset();
  }
  bank.store.RestorePreset(0);
  if (!bank.store.SaveBankAsFXB(path)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string compile(const std::string& sourcePath, const std::string& bankPath) {
  std::string text;
  if (!platform::readFile(sourcePath, text)) return "cannot read " + sourcePath;
  const ParseResult source = parseSource(text, sourcePath);
  if (!source.ok()) return source.error;
  std::string error;
  if (!writeBank(source.programs, bankPath, error)) return error;
  return {};
}

} // namespace factory
