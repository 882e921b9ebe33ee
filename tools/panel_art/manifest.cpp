/*
 * Turns the manifest into tab-separated text, one record per line, and parses that text back. A
 * frame line holds the image name, frame count, size, disc or rect, and the solid box. A printed
 * line holds its kind, its control (omitted for titles), its index (positions only), its text and
 * its box. Box numbers are written with one decimal, so values read back are rounded to 0.1. Text
 * fields must hold no tab or newline, since those separate fields and records.
 */
#include "panel_art/manifest.h"

#include <charconv>
#include <cstdio>

namespace panel_art {
namespace {

std::string number(double v) {
  char text[32];
  // One decimal place: 12.345 is written as "12.3".
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string boxFields(const Box& b) {
  return number(b.left) + '\t' + number(b.top) + '\t' + number(b.right) + '\t' + number(b.bottom);
}

// Always returns at least one field. "a\t\tb" gives "a", "" and "b", and a trailing tab gives an
// empty last field.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    // When no tab follows, npos as the count takes the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool toDouble(std::string_view s, double& out) {
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole field must parse: "1.5x", an empty field, a leading space or a leading '+' are all
  // rejected. from_chars does not depend on the locale.
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

bool toInt(std::string_view s, int& out) {
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  return result.ec == std::errc() && result.ptr == s.data() + s.size();
}

bool toBox(const std::vector<std::string_view>& f, size_t at, Box& box) {
  // The box must be the last four fields, so any extra field makes the record invalid.
  return f.size() == at + 4 && toDouble(f[at], box.left) && toDouble(f[at + 1], box.top) &&
         toDouble(f[at + 2], box.right) && toDouble(f[at + 3], box.bottom);
}

const char* kindName(Printed::Kind kind) {
  switch (kind) {
  case Printed::Kind::Label:
    return "label";
  case Printed::Kind::Position:
    return "position";
  case Printed::Kind::Scale:
    return "scale";
  case Printed::Kind::Title:
    return "title";
  }
  return "";
}

} // namespace

std::string Manifest::write() const {
  // Read skips this line, like any other line starting with '#'.
  std::string out = "# Halvora panel art: frames of the strips and what the background prints "
                    "where, in panel units\n";
  for (const FrameRecord& f : frames) {
    const Solid& s = f.solid;
    out += "frame\t" + f.image + '\t' + std::to_string(f.frames) + '\t' +
           std::to_string(f.size.width) + '\t' + std::to_string(f.size.height) + '\t' +
           (s.disc ? "disc" : "rect") + '\t' + boxFields({s.left, s.top, s.right, s.bottom}) + '\n';
  }
  for (const Printed& p : printed) {
    out += kindName(p.kind);
    out += '\t';
    if (p.kind != Printed::Kind::Title) out += std::to_string(p.control) + '\t';
    if (p.kind == Printed::Kind::Position) out += std::to_string(p.index) + '\t';
    out += p.text + '\t' + boxFields(p.box) + '\n';
  }
  return out;
}

Manifest Manifest::read(std::string_view text, std::string& error) {
  Manifest m;
  error.clear();
  int lineNumber = 0;
  // lineNumber is 1-based and counts blank and comment lines, so an error message points at the
  // real line.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline is still read.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> f = split(line);
    bool ok = false;
    // f[0] always exists because split returns at least one field. A frame line has 10 fields:
    // tag, image, frames, width, height, kind and four box values.
    if (f[0] == "frame" && f.size() == 10) {
      FrameRecord r;
      r.image = f[1];
      Box b;
      ok = toInt(f[2], r.frames) && toInt(f[3], r.size.width) && toInt(f[4], r.size.height) &&
           (f[5] == "disc" || f[5] == "rect") && toBox(f, 6, b);
      // Assigned even when parsing failed; the record is then dropped by the check below.
      r.solid = {f[5] == "disc", b.left, b.top, b.right, b.bottom};
      if (ok) m.frames.push_back(r);
    } else if (f[0] == "title" && f.size() == 6) {
      // A title line has 6 fields (tag, text, box) and no control number.
      Printed p{Printed::Kind::Title, 0, 0, std::string(f[1]), {}};
      ok = toBox(f, 2, p.box);
      if (ok) m.printed.push_back(p);
    } else if ((f[0] == "label" || f[0] == "scale") && f.size() == 7) {
      Printed p{f[0] == "label" ? Printed::Kind::Label : Printed::Kind::Scale,
                0,
                0,
                std::string(f[2]),
                {}};
      ok = toInt(f[1], p.control) && toBox(f, 3, p.box);
      if (ok) m.printed.push_back(p);
    } else if (f[0] == "position" && f.size() == 8) {
      Printed p{Printed::Kind::Position, 0, 0, std::string(f[3]), {}};
      ok = toInt(f[1], p.control) && toInt(f[2], p.index) && toBox(f, 4, p.box);
      if (ok) m.printed.push_back(p);
    }
    if (!ok) {
      error = "line " + std::to_string(lineNumber) + ": not a manifest record";
      // Any bad line ends the read with an empty manifest, dropping the records already parsed.
      return {};
    }
  }
  return m;
}

} // namespace panel_art
