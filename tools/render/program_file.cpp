/*
 * Reads and writes program and bank files laid out by the instrument's own constants, and renames
 * the program held inside a state chunk. Both parsers first pass checkHeader. They then read one
 * of two forms: a parameter-list form, where listProgram reads big-endian floats that must lie in
 * 0..1, or an opaque form, whose size-prefixed payload holds state chunks measured by
 * stateChunkLength after an optional marker. programFile and bankFile write only the opaque forms:
 * a header, a zero payload size and the marker, then finish patches both sizes. A state chunk is
 * either a bare parameter block or a format tag, four bytes, a little-endian name length, the name
 * and then the parameter block.
 */
#include "render/program_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "identity/product.h"
#include "programs/program_files.h"
#include "programs/state_chunk.h"

namespace render {

namespace {

using vst3host::Result;
using vst3host::Status;

// The file layouts are the instrument's own (src/programs), read here as a
// host reads them: from the bytes.
constexpr std::uint32_t kChunkMagic = programs::fx::kChunkMagic;
constexpr std::uint32_t kOpaqueProgram = programs::fx::kOpaqueProgramMagic;
constexpr std::uint32_t kListProgram = programs::fx::kParamListProgramMagic;
constexpr std::uint32_t kOpaqueBank = programs::fx::kOpaqueBankMagic;
constexpr std::uint32_t kListBank = programs::fx::kParamListBankMagic;
constexpr std::uint32_t kPluginCode = qm::FourCC(halvora::kPluginCode);
// Up to the values or the payload size.
constexpr std::size_t kProgramHeader = programs::fx::kProgramValuesOffset;
constexpr std::size_t kBankHeader = programs::fx::kBankProgramsOffset;
constexpr std::size_t kNameField = programs::fx::kProgramNameBytes;
constexpr std::size_t kPayloadMarker = programs::fx::kPayloadHeaderBytes;
constexpr std::size_t kStateFormatTagLength = programs::kStateFormatTagLen;
constexpr std::size_t kParameterCount = 93;
// A state chunk's parameter block gives eight bytes to each of the kParameterCount parameters, 744
// bytes in all.
constexpr std::size_t kParameterBlock = kParameterCount * 8;

// Big-endian, the byte order of chunk headers and list values. There is no bounds check, so
// callers check sizes first.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Little-endian and signed, for the name lengths inside payloads, so that a negative length can be
// detected.
std::int32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
                    static_cast<std::uint32_t>(b[at + 2]) << 16 |
                    static_cast<std::uint32_t>(b[at + 3]) << 24;
  return static_cast<std::int32_t>(v);
}

// Stops at the first NUL or after kNameField bytes, so a full field with no terminator still ends.
std::string fixedName(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::string name;
  for (std::size_t i = 0; i < kNameField && b[at + i] != 0; ++i) {
    name.push_back(static_cast<char>(b[at + i]));
  }
  return name;
}

// Returns where the payload bytes begin. When the four-byte marker is present that is
// kPayloadMarker bytes further on, or `end` if the payload is shorter; otherwise it is `at`
// unchanged.
std::size_t payloadStart(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t end) {
  if (end - at >= 4 && std::memcmp(&b[at], programs::fx::kPayloadMarker, 4) == 0) {
    return end - at >= kPayloadMarker ? at + kPayloadMarker : end;
  }
  return at;
}

// `header` is the size of the fixed part. The file must hold that plus four bytes and start with
// the chunk magic, and the plug-in code at offset 16 must match.
Status checkHeader(const std::vector<std::uint8_t>& b, std::size_t header, const char* kind) {
  if (b.size() < header + 4 || be32(b, 0) != kChunkMagic) {
    return Status::fail(std::string("not a ") + kind + " file");
  }
  if (be32(b, 16) != kPluginCode) {
    return Status::fail(std::string("the ") + kind + " file was written for another plug-in");
  }
  return Status::ok();
}

// A parameter-list program record starting at `at` (its values at at + 56).
ProgramData listProgram(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t count) {
  ProgramData program;
  program.name = fixedName(b, at + kNameField);
  // Counts the four-byte values that fit after the record header, so a short file yields fewer
  // values instead of a read past the end.
  const std::size_t available = (b.size() - at - kProgramHeader) / 4;
  const std::size_t n = std::min<std::size_t>({count, available, kParameterCount});
  for (std::size_t i = 0; i < n; ++i) {
    const float value = std::bit_cast<float>(be32(b, at + kProgramHeader + 4 * i));
    // The negated test also rejects NaN. One bad value empties the program and clears
    // `initialised`, which both parsers report as a fault.
    if (!(value >= 0.0f && value <= 1.0f)) {
      program.normalized.clear();
      program.initialised = false;
      return program;
    }
    program.normalized.push_back(value);
  }
  return program;
}

void putBe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putLe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// "tffp" and the framework version, as the instrument starts its payloads.
void putPayloadMarker(std::vector<std::uint8_t>& b) {
  b.insert(b.end(), {'t', 'f', 'f', 'p', 0x00, 0x00, 0x01, 0x00});
}

// Magic, byte size (patched when the payload is known), format, version,
// plug-in code and version.
void putHeader(std::vector<std::uint8_t>& b, std::uint32_t format, std::uint32_t formatVersion,
               std::int32_t pluginVersion) {
  putBe32(b, kChunkMagic);
  // The byte size is written as zero here and patched by finish.
  putBe32(b, 0);
  putBe32(b, format);
  putBe32(b, formatVersion);
  putBe32(b, kPluginCode);
  putBe32(b, static_cast<std::uint32_t>(pluginVersion));
}

// The payload size at `payloadSizeAt`, and the byte size after the magic,
// which the instrument writes as the whole file's length (eight more than
// the bytes that follow the field).
void finish(std::vector<std::uint8_t>& b, std::size_t payloadSizeAt) {
  // The payload size counts the bytes after its own four-byte field: the marker plus the chunk
  // data.
  const auto payload = static_cast<std::uint32_t>(b.size() - payloadSizeAt - 4);
  const auto byteSize = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) {
    b[payloadSizeAt + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(payload >> (24 - 8 * i));
    b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byteSize >> (24 - 8 * i));
  }
}

} // namespace

// Returns an empty name when the chunk is no longer than the bare parameter block, which includes
// chunks stateChunkLength rejects with 0. Otherwise the name's little-endian length sits four
// bytes after the format tag, and the name follows it.
std::string stateChunkName(const std::vector<std::uint8_t>& chunk) {
  const std::size_t length = stateChunkLength(chunk, 0);
  if (length <= kParameterBlock) return {};
  const auto nameLength = static_cast<std::size_t>(le32(chunk, kStateFormatTagLength + 4));
  const auto first = chunk.begin() + static_cast<std::ptrdiff_t>(kStateFormatTagLength + 8);
  return std::string(first, first + static_cast<std::ptrdiff_t>(nameLength));
}

void renameProgram(ProgramData& program, const std::string& name) {
  program.name = name;
  std::vector<std::uint8_t>& chunk = program.stateChunk;
  // Only a tagged chunk holds a name, because stateChunkLength returns exactly kParameterBlock for
  // a bare one.
  if (stateChunkLength(chunk, 0) <= kParameterBlock) return; // the name lives in the file only
  const std::size_t lengthAt = kStateFormatTagLength + 4;
  const auto first = chunk.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4);
  // Removes the old name bytes, inserts the new ones at the same place and then rewrites the
  // little-endian length. The parameter block after the name shifts but is not changed.
  chunk.erase(first, first + le32(chunk, lengthAt));
  chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(lengthAt + 4), name.begin(), name.end());
  const auto length = static_cast<std::uint32_t>(name.size());
  for (std::size_t i = 0; i < 4; ++i) {
    chunk[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
}

std::vector<std::uint8_t> programFile(const ProgramData& program, std::int32_t pluginVersion) {
  std::vector<std::uint8_t> b;
  putHeader(b, kOpaqueProgram, 1, pluginVersion);
  putBe32(b, kParameterCount);
  // Keeps at most kNameField - 1 characters and pads with NULs, so the fixed field always holds a
  // terminator.
  std::string name = program.name.substr(0, kNameField - 1);
  name.resize(kNameField, '\0');
  b.insert(b.end(), name.begin(), name.end());
  // The payload size is written as 0 here and patched by finish once the chunk has been appended.
  const std::size_t payloadSizeAt = b.size();
  putBe32(b, 0);
  putPayloadMarker(b);
  b.insert(b.end(), program.stateChunk.begin(), program.stateChunk.end());
  finish(b, payloadSizeAt);
  return b;
}

std::vector<std::uint8_t> bankFile(const BankData& bank, std::int32_t pluginVersion) {
  std::vector<std::uint8_t> b;
  putHeader(b, kOpaqueBank, 2, pluginVersion);
  putBe32(b, static_cast<std::uint32_t>(bank.programs.size()));
  putBe32(b, static_cast<std::uint32_t>(bank.currentProgram));
  // 124 zero bytes fill the rest of the bank header before the payload size.
  b.resize(b.size() + 124, 0);
  const std::size_t payloadSizeAt = b.size();
  putBe32(b, 0);
  putPayloadMarker(b);
  for (const ProgramData& program : bank.programs) {
    // Each record is laid out as parseBankFile reads it: a little-endian name length, the name, a
    // flag byte, then the state chunk only when the flag is 1.
    putLe32(b, static_cast<std::uint32_t>(program.name.size()));
    b.insert(b.end(), program.name.begin(), program.name.end());
    // A program with an empty chunk is written as uninitialised, so a set flag is always followed
    // by chunk bytes.
    const bool initialised = program.initialised && !program.stateChunk.empty();
    b.push_back(initialised ? 1 : 0);
    if (initialised) b.insert(b.end(), program.stateChunk.begin(), program.stateChunk.end());
  }
  finish(b, payloadSizeAt);
  return b;
}

// Returns the byte length of the state chunk at `at`, or 0 when it does not fit. A tagged chunk is
// the tag plus 8 plus the name length plus kParameterBlock, so a five-byte name gives tag length +
// 8 + 5 + 744. An untagged chunk is exactly kParameterBlock, and any bytes after it are not
// counted.
std::size_t stateChunkLength(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at > b.size()) return 0;
  const std::size_t left = b.size() - at;
  if (left >= kStateFormatTagLength &&
      std::memcmp(&b[at], programs::kStateFormatTag, kStateFormatTagLength) == 0) {
    if (left < kStateFormatTagLength + 8) return 0;
    const std::int32_t nameLength = le32(b, at + kStateFormatTagLength + 4);
    // A negative name length is treated as malformed rather than cast to a huge size.
    if (nameLength < 0) return 0;
    const std::size_t total =
        kStateFormatTagLength + 8 + static_cast<std::size_t>(nameLength) + kParameterBlock;
    return total <= left ? total : 0;
  }
  return left >= kParameterBlock ? kParameterBlock : 0;
}

Result<ProgramData> parseProgramFile(const std::vector<std::uint8_t>& b) {
  if (Status s = checkHeader(b, kProgramHeader, "program"); !s) return s;
  // Only format version 1 is read, the version programFile writes.
  if (be32(b, 12) != 1) return Status::fail("the program file has an unknown format version");
  const std::uint32_t format = be32(b, 8);
  if (format == kListProgram) {
    // The number of values comes from offset 24 of the file.
    ProgramData program = listProgram(b, 0, be32(b, 24));
    if (!program.initialised) return Status::fail("the program file holds a value outside 0..1");
    if (program.normalized.empty()) return Status::fail("the program file holds no values");
    return program;
  }
  if (format != kOpaqueProgram) return Status::fail("the program file has an unknown format");
  if (b.size() < kProgramHeader + 4) return Status::fail("the program file is truncated");
  const std::uint32_t size = be32(b, kProgramHeader);
  // Compared against the bytes after the size field, so a huge size cannot wrap.
  if (size > b.size() - kProgramHeader - 4) return Status::fail("the program file is truncated");
  const std::size_t end = kProgramHeader + 4 + size;
  const std::size_t at = payloadStart(b, kProgramHeader + 4, end);
  ProgramData program;
  // The program's name field sits at offset kNameField of the header.
  program.name = fixedName(b, kNameField);
  const std::vector<std::uint8_t> payload(b.begin() + static_cast<std::ptrdiff_t>(at),
                                          b.begin() + static_cast<std::ptrdiff_t>(end));
  const std::size_t length = stateChunkLength(payload, 0);
  if (length == 0) return Status::fail("the program file's settings are truncated");
  // Only the measured chunk is kept; payload bytes after it are dropped.
  program.stateChunk.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(length));
  return program;
}

Result<BankData> parseBankFile(const std::vector<std::uint8_t>& b) {
  if (Status s = checkHeader(b, kBankHeader, "bank"); !s) return s;
  const std::uint32_t format = be32(b, 8);
  // A negative count makes the list loop run zero times, which then fails as a bank holding no
  // programs.
  const std::int32_t count = static_cast<std::int32_t>(be32(b, 24));
  BankData bank;
  bank.currentProgram = static_cast<std::int32_t>(be32(b, 28));
  if (format == kListBank) {
    // Each list record is a full program header plus four bytes per parameter, and it must declare
    // exactly kParameterCount values.
    constexpr std::size_t kRecord = kProgramHeader + kParameterCount * 4;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::size_t at = kBankHeader + static_cast<std::size_t>(i) * kRecord;
      if (b.size() < at + kRecord || be32(b, at) != kChunkMagic ||
          be32(b, at + 8) != kListProgram || be32(b, at + 24) != kParameterCount) {
        return Status::fail("program " + std::to_string(i) + " of the bank file is malformed");
      }
      ProgramData program = listProgram(b, at, kParameterCount);
      if (!program.initialised) {
        return Status::fail("program " + std::to_string(i) +
                            " of the bank holds a value outside 0..1");
      }
      bank.programs.push_back(std::move(program));
    }
    if (bank.programs.empty()) return Status::fail("the bank file holds no programs");
    return bank;
  }
  if (format != kOpaqueBank) return Status::fail("the bank file has an unknown format");
  if (b.size() < kBankHeader + 4) return Status::fail("the bank file is truncated");
  const std::uint32_t size = be32(b, kBankHeader);
  if (size > b.size() - kBankHeader - 4) return Status::fail("the bank file is truncated");
  const std::size_t end = kBankHeader + 4 + size;
  const std::vector<std::uint8_t> payload(
      b.begin() + static_cast<std::ptrdiff_t>(payloadStart(b, kBankHeader + 4, end)),
      b.begin() + static_cast<std::ptrdiff_t>(end));
  std::size_t at = 0;
  // At most 64 programs are read. The loop also stops when the payload is used up, so a shorter
  // bank is accepted, and bytes after the 64th program are ignored.
  constexpr int kPrograms = 64;
  for (int i = 0; i < kPrograms && at < payload.size(); ++i) {
    const std::string which = "program " + std::to_string(i) + " of the bank file";
    if (payload.size() - at < 4) return Status::fail(which + " is truncated");
    const std::int32_t nameLength = le32(payload, at);
    at += 4;
    ProgramData program;
    // A zero or negative name length means no name bytes follow.
    if (nameLength > 0) {
      if (static_cast<std::size_t>(nameLength) > payload.size() - at) {
        return Status::fail(which + " is truncated");
      }
      // The name stops at the first NUL, but `at` still advances by the full declared length.
      for (std::int32_t c = 0; c < nameLength && payload[at + static_cast<std::size_t>(c)] != 0;
           ++c) {
        program.name.push_back(static_cast<char>(payload[at + static_cast<std::size_t>(c)]));
      }
      at += static_cast<std::size_t>(nameLength);
    }
    if (at >= payload.size()) return Status::fail(which + " is truncated");
    // The flag byte must be present, and a nonzero flag requires a state chunk directly after it.
    program.initialised = payload[at++] != 0;
    if (program.initialised) {
      const std::size_t length = stateChunkLength(payload, at);
      if (length == 0) return Status::fail(which + " is truncated");
      program.stateChunk.assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
                                payload.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += length;
    }
    bank.programs.push_back(std::move(program));
  }
  if (bank.programs.empty()) return Status::fail("the bank file holds no programs");
  return bank;
}

} // namespace render
