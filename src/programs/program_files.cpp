// Program and bank files: the ProgramStore members that read and write them.
#include "programs/program_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "programs/program_store.h"
#include "programs/state_chunk.h"

namespace programs {

namespace {

// Takes the value's bit pattern so that negatives survive, writing the most significant byte
// first: 258 becomes 00 00 01 02, and -1 becomes four 0xFF bytes.
void putBigEndian(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bits >> shift));
}

// False when the four bytes are not all inside the file.
bool readBigEndian(std::string_view file, size_t offset, uint32_t& value) {
  // Tested in this order so that the subtraction never wraps: in a 10-byte file, offset 8 leaves 2
  // bytes and fails, and offset 12 fails the first test.
  if (offset > file.size() || file.size() - offset < 4) return false;
  value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(file[offset + i]);
  return true;
}

// A field past the end of the file counts as not matching, so short files fail the header checks
// instead of being read out of range.
bool fieldIs(std::string_view file, size_t offset, int32_t expected) {
  uint32_t value = 0;
  return readBigEndian(file, offset, value) && static_cast<int32_t>(value) == expected;
}

int32_t fieldOr(std::string_view file, size_t offset, int32_t fallback) {
  uint32_t value = 0;
  return readBigEndian(file, offset, value) ? static_cast<int32_t>(value) : fallback;
}

// The name field of a program header: up to its first NUL. The caller has
// checked the field lies inside the file.
std::string headerName(std::string_view file, size_t offset) {
  // substr clamps the field to the end of the view; a name with no NUL keeps all
  // kProgramNameBytes.
  const std::string_view field = file.substr(offset, fx::kProgramNameBytes);
  return std::string(field.substr(0, field.find('\0')));
}

// The opaque payload as a chunk, and where its state starts behind the
// optional payload header.
int payloadChunk(std::string_view file, size_t offset, qm::IByteChunk& chunk) {
  // Everything from offset to the end of the file becomes the chunk, and the stored length is not
  // consulted. When the payload begins with kPayloadMarker, reading starts past
  // kPayloadHeaderBytes; otherwise it starts at 0, so payloads without the header load too.
  const std::string_view payload = file.substr(offset);
  chunk.PutBytes(payload.data(), static_cast<int>(payload.size()));
  return chunk.HasBytesAt(fx::kPayloadMarker, sizeof(fx::kPayloadMarker), 0)
             ? fx::kPayloadHeaderBytes
             : 0;
}

bool putPayloadHeader(qm::IByteChunk& payload) {
  return payload.PutBytes(fx::kPayloadMarker, sizeof(fx::kPayloadMarker)) >= 0 &&
         payload.PutBytes(fx::kPayloadVersion, sizeof(fx::kPayloadVersion)) >= 0;
}

void putPayload(std::string& out, const qm::IByteChunk& payload) {
  // The payload goes out as a big-endian length followed by its raw bytes.
  putBigEndian(out, payload.Size());
  out.append(reinterpret_cast<const char*>(payload.GetData()), static_cast<size_t>(payload.Size()));
}

} // namespace

// --- Saving -----------------------------------------------------------------

bool ProgramStore::programFileBytes(std::string& out) const {
  // Access holds the store's lock and main-thread ownership for the whole build, so an audio-side
  // recall cannot change the state while it is copied.
  Access access(*this);
  qm::IByteChunk payload;
  if (!putPayloadHeader(payload) || !plug_.SerializeState(payload)) return false;

  // The name is zero-filled and copied up to kProgramNameBytes - 1 bytes, so the field always ends
  // in a NUL; with no current preset it stays empty.
  char name[fx::kProgramNameBytes] = {};
  if (const qm::IPreset* preset = plug_.GetPreset(plug_.GetCurrentPresetIdx()))
    std::memcpy(name, preset->mName, strnlen(preset->mName, fx::kProgramNameBytes - 1));

  out.clear();
  putBigEndian(out, fx::kChunkMagic);
  putBigEndian(out, payload.Size() + fx::kProgramByteSizeExtra);
  putBigEndian(out, fx::kOpaqueProgramMagic);
  putBigEndian(out, fx::kProgramFormatVersion);
  putBigEndian(out, plug_.GetUniqueID());
  putBigEndian(out, plug_.GetPluginVersion(true));
  putBigEndian(out, plug_.NParams());
  out.append(name, sizeof(name));
  putPayload(out, payload);
  return true;
}

bool ProgramStore::bankFileBytes(std::string& out) const {
  Access access(*this);
  qm::IByteChunk payload;
  if (!putPayloadHeader(payload) || !SerializePresets(payload)) return false;

  out.clear();
  putBigEndian(out, fx::kChunkMagic);
  putBigEndian(out, payload.Size() + fx::kBankByteSizeExtra);
  putBigEndian(out, fx::kOpaqueBankMagic);
  putBigEndian(out, fx::kBankFormatVersion);
  putBigEndian(out, plug_.GetUniqueID());
  putBigEndian(out, plug_.GetPluginVersion(true));
  // Unlike a program file, the bank header carries the program count and the current index, then
  // kBankReservedBytes of zeros before the payload.
  putBigEndian(out, plug_.NPresets());
  putBigEndian(out, plug_.GetCurrentPresetIdx());
  out.append(fx::kBankReservedBytes, '\0');
  putPayload(out, payload);
  return true;
}

// Written to a temporary and renamed over the target, so a failed save
// leaves the old file whole.
bool ProgramStore::SavePresetAsFXP(const std::string& path) const {
  std::string bytes;
  // An empty path fails before any serialising, and the file is written only once the whole byte
  // string has been built.
  return !path.empty() && programFileBytes(bytes) && platform::replaceFile(path, bytes);
}

bool ProgramStore::SaveBankAsFXB(const std::string& path) const {
  std::string bytes;
  return !path.empty() && bankFileBytes(bytes) && platform::replaceFile(path, bytes);
}

// --- Loading ----------------------------------------------------------------

bool ProgramStore::LoadPresetFromFXP(const std::string& path) {
  std::string file;
  // An empty path or an unreadable file returns false before any state is touched.
  return !path.empty() && platform::readFile(path, file) && loadPresetFromBytes(file);
}

bool ProgramStore::LoadBankFromFXB(const std::string& path) {
  std::string file;
  return !path.empty() && platform::readFile(path, file) && loadBankFromBytes(file);
}

void ProgramStore::applyParameterList(std::string_view values) {
  for (int i = 0; i < plug_.NParams(); ++i) {
    uint32_t bits = 0;
    // Values are four big-endian bytes each, in parameter order; a list shorter than NParams stops
    // at the first missing value and leaves the later parameters as they were.
    if (!readBigEndian(values, static_cast<size_t>(i) * 4, bits)) break;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    // A NaN goes on to become the default; anything else is a position in 0..1.
    double normalized = value;
    // Clamping maps 1.5 to 1.0 and -0.2 to 0.0.
    if (!std::isnan(normalized)) normalized = std::clamp(normalized, 0.0, 1.0);
    plug_.GetParam(i)->SetNormalized(normalized);
  }
}

void ProgramStore::storeLoadedProgram(const char* name) {
  qm::IPreset* preset = plug_.GetPreset(plug_.GetCurrentPresetIdx());
  if (!preset) return;
  preset->mChunk.Clear();
  // The current program's chunk is rebuilt from the live parameters, which now hold the loaded
  // values; an empty name keeps the program's old name.
  plug_.SerializeState(preset->mChunk);
  // Holding loaded settings, the program counts as used: a recall applies
  // them rather than renaming it "user preset".
  preset->mInitialized = true;
  if (name[0]) setProgramName(*preset, name);
}

bool ProgramStore::loadPresetFromBytes(std::string_view file) {
  Operation operation(*this);
  // The format field is consulted only after the magic, the format version and this plug-in's
  // unique ID all match.
  if (!fieldIs(file, fx::kMagicOffset, fx::kChunkMagic) ||
      !fieldIs(file, fx::kVersionOffset, fx::kProgramFormatVersion) ||
      !fieldIs(file, fx::kPluginIDOffset, plug_.GetUniqueID()))
    return false;
  const int32_t format = fieldOr(file, fx::kFormatOffset, 0);
  if (format == fx::kOpaqueProgramMagic) {
    // The size is checked first because std::string_view::substr throws when its start lies past
    // the end.
    if (file.size() < static_cast<size_t>(fx::kProgramPayloadOffset)) return false;
    qm::IByteChunk chunk;
    const int start = payloadChunk(file, fx::kProgramPayloadOffset, chunk);
    plug_.UnserializeState(chunk, start);
  } else if (format == fx::kParamListProgramMagic) {
    if (file.size() < static_cast<size_t>(fx::kProgramValuesOffset)) return false;
    applyParameterList(file.substr(fx::kProgramValuesOffset));
  } else {
    return false;
  }
  storeLoadedProgram(headerName(file, fx::kProgramNameOffset).c_str());
  // Recalling the current program with notification lets the editor and the host see the loaded
  // sound.
  restore(plug_.GetCurrentPresetIdx(), true);
  return true;
}

bool ProgramStore::loadBankFromBytes(std::string_view file) {
  Operation operation(*this);
  // Bank files are not checked for a format version here.
  if (!fieldIs(file, fx::kMagicOffset, fx::kChunkMagic) ||
      !fieldIs(file, fx::kPluginIDOffset, plug_.GetUniqueID()))
    return false;
  const int32_t format = fieldOr(file, fx::kFormatOffset, 0);
  if (format == fx::kOpaqueBankMagic) {
    if (file.size() < static_cast<size_t>(fx::kBankPayloadOffset)) return false;
    qm::IByteChunk chunk;
    const int start = payloadChunk(file, fx::kBankPayloadOffset, chunk);
    UnserializePresets(chunk, start);
    return true;
  }
  if (format != fx::kParamListBankMagic) return false;
  if (file.size() < static_cast<size_t>(fx::kBankProgramsOffset)) return false;

  const int32_t programs = fieldOr(file, fx::kCountOffset, 0);
  const int32_t current = fieldOr(file, fx::kBankCurrentOffset, 0);
  // Each record is a full program header followed by NParams four-byte values, so every record has
  // the same size: with 10 parameters it is kProgramValuesOffset + 40 bytes.
  const size_t valueBytes = static_cast<size_t>(plug_.NParams()) * 4;
  const size_t recordBytes = fx::kProgramValuesOffset + valueBytes;
  size_t offset = fx::kBankProgramsOffset;
  // Each record must repeat the program magic, the list format, the version and this plug-in's
  // parameter count. A mismatch fails the load, but the records before it have already been
  // applied.
  for (int32_t p = 0; p < programs; ++p, offset += recordBytes) {
    if (!fieldIs(file, offset + fx::kMagicOffset, fx::kChunkMagic) ||
        !fieldIs(file, offset + fx::kFormatOffset, fx::kParamListProgramMagic) ||
        !fieldIs(file, offset + fx::kVersionOffset, fx::kProgramFormatVersion) ||
        !fieldIs(file, offset + fx::kCountOffset, plug_.NParams()) ||
        file.size() - offset < static_cast<size_t>(fx::kProgramValuesOffset))
      return false;
    const std::string name = headerName(file, offset + fx::kProgramNameOffset);
    // A program number past the bank fails to recall, so surplus programs
    // land in the one that was current last.
    restore(p, true);
    applyParameterList(file.substr(offset + fx::kProgramValuesOffset, valueBytes));
    storeLoadedProgram(name.c_str());
  }
  // After the records, the program named current in the header is recalled.
  restore(current, true);
  return true;
}

} // namespace programs

namespace programs {

// With no usable startup bank the path is forgotten for this instance only;
// the configuration file keeps it.
bool ProgramStore::initAllPrograms(std::string& startupBankPath,
                                   const std::string& resourceFolder) {
  // If the startup bank will not load, the path is cleared and the initial bank from the resource
  // folder is loaded; the result is whether that fallback loaded.
  if (LoadBankFromFXB(startupBankPath)) return true;
  startupBankPath.clear();
  return LoadBankFromFXB(platform::joinPath(resourceFolder, kInitialBankFile));
}

} // namespace programs
