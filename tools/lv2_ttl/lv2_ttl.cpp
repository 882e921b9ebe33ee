/*
 * Builds the three Turtle texts as plain strings. describe() checks the version string, fills a
 * factory bank from the programs, and requires every parameter to have a distinct port symbol. It
 * then writes the manifest, asks pluginFile() for the plug-in description, and writes one preset
 * per bank program. Port indices come from qm::lv2::PortLayout, and each parameter port uses its
 * parameter-table entry. For each preset, the bank recalls the program first, and then its
 * parameter values and its serialized state chunk are written out.
 */
#include "lv2_ttl/lv2_ttl.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "core/halvora.h"
#include "core/parameter_table.h"
#include "factory_bank/factory_bank.h"
#include "framework/lv2/lv2_ports.h"
#include "products/lv2/halvora_lv2.h"

namespace lv2ttl {

namespace {

// The same prefix block opens each of the three files, so any prefix used anywhere resolves in
// each of them.
constexpr const char* kPrefixes = R"(@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix log: <http://lv2plug.in/ns/ext/log#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix midi: <http://lv2plug.in/ns/ext/midi#> .
@prefix opts: <http://lv2plug.in/ns/ext/options#> .
@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .

)";

// The URI is wrapped as it stands, without escaping.
std::string iri(const std::string& uri) {
  return "<" + uri + ">";
}

// A Turtle string literal.
std::string literal(std::string_view text) {
  // Only the quote, the backslash and the newline are escaped; every other character is copied as
  // it is.
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      out += c;
    }
  }
  return out + "\"";
}

// A decimal number without exponent, exact enough that a host's float of it
// is the float of the value.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  // Trailing zeros are trimmed. 0.5 prints as "0.500000000" and becomes "0.5"; 3 becomes "3." and
  // then "3.0".
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out += '0';
  // A tiny negative value such as -1e-10 prints as "-0.000000000" and trims to "-0.0"; it is
  // written as "0.0".
  if (out == "-0.0") out = "0.0";
  return out;
}

// Returns null for ParamUnit::None, so controlPort() writes no units:unit.
const char* unitUri(ParamUnit unit) {
  switch (unit) {
  case ParamUnit::Hertz:
    return "units:hz";
  case ParamUnit::Decibels:
    return "units:db";
  case ParamUnit::Seconds:
    return "units:s";
  case ParamUnit::Percent:
    return "units:pc";
  case ParamUnit::Octaves:
    return "units:oct";
  case ParamUnit::Semitones:
    return "units:semitone12TET";
  case ParamUnit::MidiNote:
    return "units:midiNote";
  case ParamUnit::None:
    break;
  }
  return nullptr;
}

// Counts the entries of texts up to the first null pointer, or up to its size if none is null.
int textCount(const ParamSpec& entry) {
  int count = 0;
  while (count < static_cast<int>(entry.texts.size()) && entry.texts[count]) ++count;
  return count;
}

// On/off switches whose first value means off.
bool isToggle(const ParamSpec& entry) {
  // Only an enum with exactly the two texts "Off" then "On" counts as a toggle.
  return entry.kind == ParamKind::Enum && textCount(entry) == 2 &&
         std::string_view(entry.texts[0]) == "Off" && std::string_view(entry.texts[1]) == "On";
}

// "Total" of "Total L": the name of the stereo pair a channel belongs to.
std::string groupName(int channel) {
  // Takes the label up to its last space. A label with no space has rfind return npos, so the
  // whole label is the group name.
  const std::string_view label = Halvora::kChannelLabels[channel];
  return std::string(label.substr(0, label.rfind(' ')));
}

std::string groupSymbol(int channel) {
  return qm::lv2::portSymbol(groupName(channel));
}

std::string groupUri(int channel) {
  // A group's URI is the plug-in URI with the group symbol as its fragment.
  return std::string(halvora_lv2::kPluginUri) + "#" + groupSymbol(channel);
}

std::string presetUri(int program) {
  char number[16];
  // The program number is padded to two digits, so program 5 gives the suffix "05".
  std::snprintf(number, sizeof number, "%02d", program);
  return std::string(halvora_lv2::kPresetUriPrefix) + number;
}

std::string controlPort(int idx, const ParamSpec& entry, const std::string& symbol) {
  // Builds one port as a blank node; the caller writes the separators between ports.
  std::string port = "[\n    a lv2:InputPort, lv2:ControlPort ;\n";
  port += "    lv2:index " + std::to_string(idx) + " ;\n";
  port += "    lv2:symbol " + literal(symbol) + " ;\n";
  port += "    lv2:name " + literal(entry.name) + " ;\n";
  port += "    lv2:default " + number(entry.defaultValue) + " ;\n";
  port += "    lv2:minimum " + number(entry.min) + " ;\n";
  port += "    lv2:maximum " + number(entry.max);
  // A toggle gets lv2:toggled instead of integer and enumeration. Because its kind is still Enum,
  // it also gets scale points: "Off" at 0.0 and "On" at 1.0.
  if (isToggle(entry)) {
    port += " ;\n    lv2:portProperty lv2:toggled";
  } else if (entry.kind == ParamKind::Enum) {
    port += " ;\n    lv2:portProperty lv2:integer, lv2:enumeration";
  } else if (entry.kind == ParamKind::Int) {
    port += " ;\n    lv2:portProperty lv2:integer";
  }
  if (entry.kind == ParamKind::Enum) {
    const int count = textCount(entry);
    for (int t = 0; t < count; ++t) {
      port += t == 0 ? " ;\n    lv2:scalePoint " : " ,\n        ";
      // Each scale point's value is the text's position in texts: 0.0, 1.0, 2.0 and so on.
      port += "[ rdfs:label " + literal(entry.texts[t]) + " ; rdf:value " + number(t) + " ]";
    }
  }
  // The unit comes from storedValueUnit(entry); when that returns None, no unit property is
  // written.
  if (const char* unit = unitUri(storedValueUnit(entry))) {
    port += " ;\n    units:unit ";
    port += unit;
  }
  return port + "\n  ]";
}

// Writes minor and micro as lv2:minorVersion and lv2:microVersion. The full version string goes
// into doap:revision.
std::string pluginFile(const Description& description, int major, int minor, int micro) {
  const std::string plugin = iri(halvora_lv2::kPluginUri);
  const auto table = parameterTable();
  // The layout gives the port index of each parameter, of the two MIDI ports and of each audio
  // output.
  qm::lv2::PortLayout layout{kNumParams, Halvora::kNumOutputs};

  std::string out = kPrefixes;
  out += plugin + "\n  a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n";
  out += "  doap:name \"Halvora\" ;\n";
  out += "  doap:maintainer [\n    foaf:name " + literal(halvora_lv2::kMakerName) +
         " ;\n    foaf:homepage " + iri(halvora_lv2::kMakerHome) + "\n  ] ;\n";
  out += "  doap:release [\n    a doap:Version ;\n    doap:revision " +
         literal(description.version) + "\n  ] ;\n";
  (void)major;
  out += "  lv2:minorVersion " + std::to_string(minor) + " ;\n";
  out += "  lv2:microVersion " + std::to_string(micro) + " ;\n";
  out += "  lv2:requiredFeature urid:map ;\n";
  out += "  lv2:optionalFeature lv2:hardRTCapable, opts:options, log:log ;\n";
  out += "  opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n";
  out += "  lv2:extensionData state:interface ;\n";
  if (description.withUi) out += "  ui:ui " + iri(halvora_lv2::kUiUri) + " ;\n";
  // The main output is the stereo group of channel 0.
  out += "  pg:mainOutput " + iri(groupUri(0)) + " ;\n";
  out += "  lv2:port ";
  for (int i = 0; i < kNumParams; ++i) {
    out += controlPort(static_cast<int>(layout.param(i)), table[static_cast<size_t>(i)],
                       qm::lv2::portSymbol(table[static_cast<size_t>(i)].name));
    // A separator always follows a parameter port, because the two MIDI ports are always written
    // after the parameters.
    out += " , ";
  }
  out += "[\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
         "    atom:supports midi:MidiEvent ;\n    lv2:designation lv2:control ;\n"
         "    lv2:index " +
         std::to_string(layout.midiIn()) +
         " ;\n    lv2:symbol \"midi_in\" ;\n    lv2:name \"MIDI In\"\n  ] , ";
  out += "[\n    a lv2:OutputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
         "    atom:supports midi:MidiEvent ;\n    lv2:index " +
         std::to_string(layout.midiOut()) +
         " ;\n    lv2:symbol \"midi_out\" ;\n    lv2:name \"MIDI Thru\"\n  ]";
  // Audio outputs alternate left and right: even channels are pg:left and odd channels pg:right.
  // Each output belongs to the group named from its own label.
  for (int c = 0; c < Halvora::kNumOutputs; ++c) {
    const std::string label = Halvora::kChannelLabels[c];
    out += " , [\n    a lv2:OutputPort, lv2:AudioPort ;\n";
    out += "    lv2:index " + std::to_string(layout.audioOut(c)) + " ;\n";
    out += "    lv2:symbol " + literal(qm::lv2::portSymbol(label)) + " ;\n";
    out += "    lv2:name " + literal(label) + " ;\n";
    out += "    pg:group " + iri(groupUri(c)) + " ;\n";
    out += std::string("    lv2:designation ") + (c % 2 == 0 ? "pg:left" : "pg:right") + "\n  ]";
  }
  out += " .\n";

  // The property the state and the presets carry the settings in.
  out += "\n" + iri(halvora_lv2::kStateKey) + "\n  a rdf:Property ;\n";
  out += "  rdfs:label \"Halvora settings\" ;\n";
  out += "  rdfs:comment \"The instrument's settings: its state chunk and a bypass word.\" ;\n";
  out += "  rdfs:range xsd:base64Binary .\n";

  // Writes one group per channel pair, stepping by 2 and naming it from the even channel. A pair
  // with labels "Total L" and "Total R" becomes the group "Total".
  for (int c = 0; c < Halvora::kNumOutputs; c += 2) {
    out += "\n" + iri(groupUri(c)) + "\n  a pg:StereoGroup, pg:OutputGroup ;\n";
    out += "  lv2:symbol " + literal(groupSymbol(c)) + " ;\n";
    out += "  rdfs:label " + literal(groupName(c)) + " .\n";
  }

  if (description.withUi) {
    // The editor is described only with withUi, matching the ui:ui line written into the plug-in
    // block.
    out += "\n" + iri(halvora_lv2::kUiUri) + "\n  a ui:X11UI ;\n";
    out += "  ui:binary " + iri(halvora_lv2::kBinary) + " ;\n";
    out += "  lv2:requiredFeature ui:parent, ui:idleInterface ;\n";
    out += "  lv2:optionalFeature ui:resize, ui:touch, urid:map, opts:options, "
           "<http://lv2plug.in/ns/ext/instance-access> ;\n";
    out += "  opts:supportedOption ui:scaleFactor ;\n";
    out += "  lv2:extensionData ui:idleInterface, ui:resize .\n";
  }
  return out;
}

} // namespace

// Every three input bytes give four digits, and a short last group is padded with '='. With size
// 4, the first group gives 4 digits and the lone last byte gives 2 digits plus "==", for 8
// characters in all.
std::string base64(const unsigned char* data, size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // Packs up to three bytes into 24 bits and treats missing bytes as zero. Only the digits that
    // those bytes actually reach are written.
    const unsigned bytes =
        (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
    out += kDigits[(bytes >> 18) & 63];
    out += kDigits[(bytes >> 12) & 63];
    out += i + 1 < size ? kDigits[(bytes >> 6) & 63] : '=';
    out += i + 2 < size ? kDigits[bytes & 63] : '=';
  }
  return out;
}

bool describe(const Description& description, const std::vector<factory::Program>& programs,
              Files& files, std::string& error) {
  int major = 0, minor = 0, micro = 0;
  // sscanf must read three integers; anything after micro is not checked. Only minor and micro are
  // checked for sign.
  if (std::sscanf(description.version.c_str(), "%d.%d.%d", &major, &minor, &micro) != 3 ||
      minor < 0 || micro < 0) {
    error = "the version \"" + description.version + "\" is not major.minor.micro";
    return false;
  }
  factory::Bank bank;
  // On failure, fillBank() has already set error.
  if (!factory::fillBank(programs, bank, error)) return false;

  // Symbols must be unique for hosts to tell the ports apart.
  std::set<std::string> symbols;
  for (const ParamSpec& entry : parameterTable()) {
    // insert() returns false in .second when the symbol is already in the set, which means two
    // parameter names map to the same port symbol.
    if (!symbols.insert(qm::lv2::portSymbol(entry.name)).second) {
      error = std::string("two parameters share the port symbol of \"") + entry.name + "\"";
      return false;
    }
  }

  const std::string plugin = iri(halvora_lv2::kPluginUri);
  // The manifest lists the plug-in and, with withUi, the editor. Each preset is appended inside
  // the loop below.
  files.manifest = kPrefixes;
  files.manifest += plugin + "\n  a lv2:Plugin, lv2:InstrumentPlugin ;\n";
  files.manifest += "  lv2:binary " + iri(halvora_lv2::kBinary) + " ;\n";
  files.manifest += "  rdfs:seeAlso <halvora.ttl> .\n";
  if (description.withUi) {
    files.manifest += "\n" + iri(halvora_lv2::kUiUri) + "\n  a ui:X11UI ;\n";
    files.manifest += "  ui:binary " + iri(halvora_lv2::kBinary) + " ;\n";
    files.manifest += "  rdfs:seeAlso <halvora.ttl> .\n";
  }

  files.plugin = pluginFile(description, major, minor, micro);

  files.presets = kPrefixes;
  const auto table = parameterTable();
  for (int p = 0; p < bank.NPresets(); ++p) {
    const std::string preset = iri(presetUri(p));
    // A preset's label is the name of the program at the same index.
    const std::string& name = programs[static_cast<size_t>(p)].name;
    files.manifest += "\n" + preset + "\n  a pset:Preset ;\n  lv2:appliesTo " + plugin +
                      " ;\n  rdfs:label " + literal(name) + " ;\n  rdfs:seeAlso <presets.ttl> .\n";

    // Recalls program p into the bank, so both the parameter values and the serialized state below
    // are those of this program. Each pass overwrites the previous one.
    if (!bank.store.RestorePreset(p)) {
      error = "cannot recall program " + std::to_string(p);
      return false;
    }
    qm::IByteChunk chunk;
    if (!qm::SerializeHostState(bank, false, chunk)) {
      error = "cannot store program " + std::to_string(p);
      return false;
    }
    std::string& out = files.presets;
    out += "\n" + preset + "\n  a pset:Preset ;\n  lv2:appliesTo " + plugin + " ;\n";
    out += "  rdfs:label " + literal(name) + " ;\n  lv2:port ";
    for (int i = 0; i < kNumParams; ++i) {
      out += i == 0 ? "[" : " , [";
      out += " lv2:symbol " + literal(qm::lv2::portSymbol(table[static_cast<size_t>(i)].name));
      // The values are read from the bank's parameters after the recall above.
      out += " ; pset:value " + number(bank.GetParam(i)->Value()) + " ]";
    }
    // The state chunk goes in as a base64 literal under the state key, typed xsd:base64Binary as
    // that property's range declares.
    out += " ;\n  state:state [\n    " + iri(halvora_lv2::kStateKey) + " " +
           literal(base64(chunk.GetData(), static_cast<size_t>(chunk.Size()))) +
           "^^xsd:base64Binary\n  ] .\n";
  }
  return true;
}

} // namespace lv2ttl
