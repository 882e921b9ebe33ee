// Arbitrary bytes as the renderer meets them from users: a program or bank
// file, a --notes line and a note name. What the readers accept must come
// back unchanged through the writers the renderer saves with.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/note_name.h"
#include "render/note_list.h"
#include "render/program_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);

  if (auto program = render::parseProgramFile(bytes); program && !program->stateChunk.empty()) {
    (void)render::stateChunkName(program->stateChunk);
    auto again = render::parseProgramFile(render::programFile(*program, 10103));
    if (!again || again->stateChunk != program->stateChunk) std::abort();
    // A renamed program carries its new name in its state chunk too.
    render::renameProgram(*program, "Renamed");
    auto renamed = render::parseProgramFile(render::programFile(*program, 10103));
    if (!renamed || renamed->stateChunk != program->stateChunk) std::abort();
  }
  if (auto bank = render::parseBankFile(bytes); bank) {
    // An opaque bank is read back as far as the instrument's 64 programs.
    bank->programs.resize(std::min<std::size_t>(bank->programs.size(), 64));
    auto again = render::parseBankFile(render::bankFile(*bank, 10103));
    if (!again || again->programs.size() != bank->programs.size()) std::abort();
    for (std::size_t i = 0; i < bank->programs.size(); ++i) {
      if (again->programs[i].stateChunk != bank->programs[i].stateChunk) std::abort();
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)render::parseNoteList(text, 1.0);
  if (const notes::ParsedNote note = notes::parseNoteName(text); note) {
    if (notes::parseNoteName(notes::noteName(note.key)).key != note.key) std::abort();
  }
  return 0;
}
