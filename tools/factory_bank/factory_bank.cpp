/*
 * Turns parsed factory programs into three outputs: an FXB bank written through the instrument's
 * own program store, a Markdown program list kept between two markers in the README, and a C++
 * initialiser catalogue. fillBank loads each program into a parameter-only Bank and stores it, and
 * writeBank saves that bank. updateReadme and writeCatalogue each parse the source through
 * readSource, build the wanted text, compare it with what is on disk and replace the file only
 * when it differs. Every public entry reports failure as one line of text, or as false with the
 * reason in error.
 */
#include "factory_bank/factory_bank.h"

#include <cstdio>

#include "platform/files.h"

namespace factory {

bool fillBank(const std::vector<Program>& programs, Bank& bank, std::string& error) {
  // With this check, programs[i] below can never be out of range, and no store slot is left
  // without a program.
  if (programs.size() != static_cast<size_t>(bank.NPresets())) {
    error = "the bank holds " + std::to_string(bank.NPresets()) + " programs, not " +
            std::to_string(programs.size());
    return false;
  }
  for (int i = 0; i < bank.NPresets(); ++i) {
    const Program& program = programs[static_cast<size_t>(i)];
    // The program's values go into the live parameters first, because the store takes its values
    // from there when slot i is recalled.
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
  // Makes program 0 current, which the saved bank then opens on.
  bank.store.RestorePreset(0);
  return true;
}

bool writeBank(const std::vector<Program>& programs, const std::string& path, std::string& error) {
  // A fresh Bank on each call, so nothing from an earlier bank enters the file.
  Bank bank;
  if (!fillBank(programs, bank, error)) return false;
  if (!bank.store.SaveBankAsFXB(path)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

std::string programTable(const std::vector<Program>& programs) {
  // Backslash-escapes '|', which would otherwise end a Markdown table cell: A|B becomes A\|B.
  const auto cell = [](const std::string& text) {
    std::string escaped;
    for (char c : text) {
      if (c == '|') escaped += '\\';
      escaped += c;
    }
    return escaped;
  };
  std::string table;
  std::string group;
  for (size_t i = 0; i < programs.size(); ++i) {
    const Program& program = programs[i];
    // A heading and a table header start whenever the group differs from the previous program's. A
    // group that comes back later therefore gets a second heading. Every heading but the first
    // follows a blank line.
    if (i == 0 || program.group != group) {
      group = program.group;
      if (i > 0) table += "\n";
      table += "### " + group + "\n\n| # | Program | Sound |\n|---|---|---|\n";
    }
    char number[8];
    // Two digits, matching the source's headers: program 5 prints as 05.
    std::snprintf(number, sizeof number, "%02zu", i);
    table += std::string("| ") + number + " | " + cell(program.name) + " | " +
             cell(program.description) + " |\n";
  }
  return table;
}

bool tableInReadme(std::string_view readme, std::string& table, std::string& error) {
  // The table is the text strictly between the end of the begin marker and the start of the end
  // marker.
  const auto begin = readme.find(kTableBegin);
  const auto end = readme.find(kTableEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
    error = "the README has no generated program list (the lines \"" + std::string(kTableBegin) +
            "\" and \"" + std::string(kTableEnd) + "\")";
    return false;
  }
  std::string_view inside =
      readme.substr(begin + kTableBegin.size(), end - begin - kTableBegin.size());
  // One blank line separates the markers from the list.
  if (inside.starts_with("\n\n")) inside.remove_prefix(2);
  // This undoes updateReadme's framing. It writes "\n\n" + table + "\n", and the table already
  // ends in "\n", so the inside ends in "\n\n". Dropping the prefix and one newline gives back
  // exactly the table, which lets updateReadme compare for equality.
  if (inside.ends_with("\n\n")) inside.remove_suffix(1);
  table = inside;
  return true;
}

namespace {

// Reads and parses a source file; returns the one-line error, or an empty
// text.
std::string readSource(const std::string& sourcePath, ParseResult& source) {
  // A read failure returns before parsing and leaves source as it was. Otherwise the parser's
  // error is returned, which is empty on success.
  std::string text;
  if (!platform::readFile(sourcePath, text)) return "cannot read " + sourcePath;
  source = parseSource(text, sourcePath);
  return source.error;
}

} // namespace

std::string updateReadme(const std::string& sourcePath, const std::string& readmePath) {
  ParseResult source;
  if (std::string error = readSource(sourcePath, source); !error.empty()) return error;
  std::string readme;
  if (!platform::readFile(readmePath, readme)) return "cannot read " + readmePath;
  std::string current, error;
  if (!tableInReadme(readme, current, error)) return readmePath + ": " + error;
  const std::string wanted = programTable(source.programs);
  if (current == wanted) return {};
  // tableInReadme has already found both markers in order, so end - begin cannot wrap.
  const auto begin = readme.find(kTableBegin) + kTableBegin.size();
  const auto end = readme.find(kTableEnd);
  // The table is framed by a blank line on each side, the shape that tableInReadme strips.
  readme.replace(begin, end - begin, "\n\n" + wanted + "\n");
  if (!platform::replaceFile(readmePath, readme)) return "cannot write " + readmePath;
  return {};
}

std::string compile(const std::string& sourcePath, const std::string& bankPath) {
  ParseResult source;
  if (std::string error = readSource(sourcePath, source); !error.empty()) return error;
  std::string error;
  if (!writeBank(source.programs, bankPath, error)) return error;
  return {};
}

namespace {

void appendCppString(std::string& out, const std::string& text) {
  out += '"';
  // Only a double quote and a backslash are escaped; every other byte is copied unchanged.
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

} // namespace

std::string programCatalogue(const std::vector<Program>& programs) {
  std::string out = "// Generated from the factory source by factory_bank --catalogue.\n";
  for (const Program& program : programs) {
    out += '{';
    appendCppString(out, program.name);
    out += ", ";
    appendCppString(out, program.group);
    out += ", ";
    appendCppString(out, program.description);
    out += "},\n";
  }
  return out;
}

std::string writeCatalogue(const std::string& sourcePath, const std::string& outputPath) {
  ParseResult source;
  if (std::string error = readSource(sourcePath, source); !error.empty()) return error;
  const std::string wanted = programCatalogue(source.programs);
  std::string current;
  // An output that cannot be read counts as changed and is written. An output that matches is left
  // untouched.
  if (platform::readFile(outputPath, current) && current == wanted) return {};
  if (!platform::replaceFile(outputPath, wanted)) return "cannot write " + outputPath;
  return {};
}

} // namespace factory
