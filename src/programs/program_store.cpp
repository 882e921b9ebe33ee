#include "programs/program_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "programs/state_chunk.h"

namespace programs {

namespace {} // namespace

ProgramStore::Access::Access(const ProgramStore& store) : store_(store), lock_(store.mutex_) {
  if (store_.mainDepth_++ > 0) return;
  // An audio-side recall takes microseconds; wait it out.
  int expected = kFree;
  while (!store_.owner_.compare_exchange_weak(expected, kMainThread, std::memory_order_acquire)) {
    expected = kFree;
    std::this_thread::yield();
  }
}

ProgramStore::Access::~Access() {
  if (--store_.mainDepth_ == 0) store_.owner_.store(kFree, std::memory_order_release);
}

ProgramStore::ProgramStore(qm::PluginAPIBase& plug) : plug_(plug) {
  for (int i = 0; i < plug_.NPresets(); ++i) {
    qm::IByteChunk& chunk = plug_.GetPreset(i)->mChunk;
    // Clear keeps the capacity.
    chunk.Resize(kReservedChunkBytes);
    chunk.Clear();
  }
}

// --- State chunk ------------------------------------------------------------

bool ProgramStore::serializeState(qm::IByteChunk& chunk) const {
  Access access(*this);
  return programs::serializeState(plug_, chunk);
}

int ProgramStore::unserializeState(const qm::IByteChunk& chunk, int startPos) {
  Access access(*this);
  return programs::unserializeState(plug_, chunk, startPos);
}

int ProgramStore::unserializeQuillmereState(const qm::IByteChunk& chunk, int startPos) {
  Access access(*this);
  plug_.SetRestoringState(true);
  const int pos = plug_.UnserializeState(chunk, startPos);
  plug_.SetRestoringState(false);
  return pos;
}

// --- Programs ---------------------------------------------------------------

bool ProgramStore::RestorePreset(int idx) {
  Operation operation(*this);
  return restore(idx, true);
}

bool ProgramStore::restore(int idx, bool notifyEditor) {
  qm::IPreset* preset = plug_.GetPreset(idx);
  if (!preset) return false;
  if (!preset->mInitialized) {
    int users = 0;
    for (int i = 0; i < plug_.NPresets(); ++i)
      if (std::strstr(plug_.GetPreset(i)->mName, kUserPresetName)) ++users;
    char name[qm::IPreset::kMaxNameLen + 1];
    std::snprintf(name, sizeof(name), "%s %d", kUserPresetName, users + 1);
    // Named first: when the program is the current one, its chunk carries
    // the new name.
    char oldName[sizeof(preset->mName)];
    std::memcpy(oldName, preset->mName, sizeof(oldName));
    preset->mInitialized = true;
    setProgramName(*preset, name);
    preset->mChunk.Clear();
    if (!programs::serializeState(plug_, preset->mChunk)) {
      preset->mChunk.Clear();
      preset->mInitialized = false;
      setProgramName(*preset, oldName);
      return false;
    }
  } else if (programs::unserializeState(plug_, preset->mChunk, 0) < 1) {
    return false;
  }
  plug_.SetCurrentPresetIdx(idx);
  if (notifyEditor) {
    plug_.OnPresetsModified();
    plug_.OnRestoreState();
  }
  return true;
}

std::string ProgramStore::GetPresetName(int idx) const {
  Access access(*this);
  const qm::IPreset* preset = plug_.GetPreset(idx);
  return preset ? preset->mName : "";
}

void ProgramStore::ModifyCurrentPreset(const char* name) {
  Operation operation(*this);
  storeCurrent(name);
}

void ProgramStore::storeCurrent(const char* name) {
  qm::IPreset* preset = plug_.GetPreset(plug_.GetCurrentPresetIdx());
  if (!preset) return;
  // The name may be the program's own (paste onto the copied-from program),
  // so it is copied before the program changes.
  const std::string newName = name ? name : "";
  preset->mChunk.Clear();
  plug_.SerializeState(preset->mChunk);
  if (!newName.empty()) setProgramName(*preset, newName.c_str());
}

bool ProgramStore::SerializePresets(qm::IByteChunk& chunk) const {
  Access access(*this);
  for (int i = 0; i < plug_.NPresets(); ++i) {
    const qm::IPreset* preset = plug_.GetPreset(i);
    // Settings follow without a length, so a used program whose settings
    // could not be read must not claim any: the next record would be read
    // as them.
    const uint8_t initialized = preset->mInitialized && preset->mChunk.Size() > 0 ? 1 : 0;
    if (chunk.PutStr(preset->mName) < 0 || chunk.Put(&initialized) < 0) return false;
    if (initialized && chunk.PutChunk(preset->mChunk) < 0) return false;
  }
  return true;
}

int ProgramStore::UnserializePresets(const qm::IByteChunk& chunk, int startPos) {
  Operation operation(*this);
  int pos = startPos;
  for (int i = 0; i < plug_.NPresets() && pos >= 0; ++i) {
    qm::IPreset* preset = plug_.GetPreset(i);
    int32_t nameLen = 0;
    pos = chunk.Get(&nameLen, pos);
    if (pos < 0) break;
    char name[qm::IPreset::kMaxNameLen + 1] = {};
    if (nameLen > 0) {
      if (nameLen > chunk.Size() - pos) {
        // A record cut inside its name leaves the program as it was.
        pos = -1;
        break;
      }
      std::memcpy(name, chunk.GetData() + pos,
                  static_cast<size_t>(std::min<int32_t>(nameLen, qm::IPreset::kMaxNameLen)));
      pos += nameLen;
    }
    setProgramName(*preset, name);

    uint8_t initialized = 0;
    pos = chunk.Get(&initialized, pos);
    if (pos < 0) break;
    preset->mInitialized = initialized != 0;
    if (preset->mInitialized) {
      pos = plug_.UnserializeState(chunk, pos);
      // Rewritten from the live parameters, so every program ends up in the
      // current layout whatever layout the bank held.
      if (pos > 0) {
        preset->mChunk.Clear();
        plug_.SerializeState(preset->mChunk);
      }
    }
  }
  restore(plug_.GetCurrentPresetIdx(), true);
  return pos;
}

void ProgramStore::initPreset() {
  Operation operation(*this);
  // Each default as the host hears it, a normalised value, so both agree.
  std::vector<double> defaults;
  for (int i = 0; i < plug_.NParams(); ++i) {
    const qm::IParam* param = plug_.GetParam(i);
    defaults.push_back(param->FromNormalized(param->ToNormalized(param->GetDefault())));
  }
  applyFromEditor(defaults);
  storeCurrent(kInitName);
}

void ProgramStore::setSound(const std::vector<double>& values) {
  Operation operation(*this);
  applyFromEditor(values);
}

bool ProgramStore::recallStoredSound() {
  Operation operation(*this);
  if (!restore(plug_.GetCurrentPresetIdx(), false)) return false;
  plug_.DirtyParametersFromUI();
  pushValuesToEditor();
  return true;
}

void ProgramStore::applyFromEditor(const std::vector<double>& values) {
  const int n = std::min(plug_.NParams(), static_cast<int>(values.size()));
  for (int i = 0; i < n; ++i) {
    plug_.GetParam(i)->Set(values[static_cast<std::size_t>(i)]);
    plug_.OnParamChange(i, qm::kUI, -1);
  }
  plug_.DirtyParametersFromUI();
  pushValuesToEditor();
}

void ProgramStore::copyPreset() {
  Access access(*this);
  copiedFrom_ = plug_.GetCurrentPresetIdx();
  copyBuffer_.Clear();
  plug_.SerializeState(copyBuffer_);
}

void ProgramStore::pastePreset() {
  Operation operation(*this);
  if (copyBuffer_.Size() == 0) return;
  plug_.UnserializeState(copyBuffer_, 0);
  const std::string name = GetPresetName(copiedFrom_);
  storeCurrent(name.c_str());
  // Every value may have changed: the host hears the player's edit, and the
  // editor follows.
  plug_.DirtyParametersFromUI();
  pushValuesToEditor();
}

bool ProgramStore::changePreset(int idx) {
  Operation operation(*this);
  if (!plug_.GetPreset(idx)) return false;
  storeCurrent(nullptr);
  // One group for the host: which program, then every value it brings, so
  // hosts that record only gestures record the whole change.
  plug_.BeginGroupEditFromUI();
  plug_.InformHostOfValueFromUI(qm::kProgramParamIdx, idx / kProgramParamDivisor);
  restore(idx, true);
  plug_.InformHostOfEveryValueFromUI();
  plug_.EndGroupEditFromUI();
  pushValuesToEditor();
  return true;
}

void ProgramStore::pushValuesToEditor() {
  for (int i = 0; i < plug_.NParams(); ++i)
    plug_.SendParameterValueFromDelegate(i, plug_.GetParam(i)->GetNormalized(), true);
}

// --- MIDI program change ----------------------------------------------------

void ProgramStore::requestProgramChange(int idx) {
  if (!plug_.GetPreset(idx)) return;
  pendingProgram_.store(idx, std::memory_order_release);
  tryApplyPendingProgramChange();
}

bool ProgramStore::tryApplyPendingProgramChange() {
  if (pendingProgram_.load(std::memory_order_acquire) == kNoProgramChange) return false;
  int expected = kFree;
  if (!owner_.compare_exchange_strong(expected, kAudioThread, std::memory_order_acquire))
    return false;
  const int idx = pendingProgram_.exchange(kNoProgramChange, std::memory_order_acq_rel);
  bool recalled = false;
  if (const qm::IPreset* preset = plug_.GetPreset(idx)) {
    if (preset->mInitialized) {
      recalled = restore(idx, false);
      // A later change wins over an unused program still waiting.
      if (recalled) mainThreadRecall_.store(kNoProgramChange, std::memory_order_release);
    } else {
      mainThreadRecall_.store(idx, std::memory_order_release);
    }
  }
  owner_.store(kFree, std::memory_order_release);
  if (recalled) editorRefreshPending_.store(true, std::memory_order_release);
  return recalled;
}

void ProgramStore::refreshEditorAfterRecall() {
  const int unused = mainThreadRecall_.exchange(kNoProgramChange, std::memory_order_acq_rel);
  const bool refresh = editorRefreshPending_.exchange(false, std::memory_order_acq_rel);
  // The recall of an unused program shows everything itself.
  if (unused != kNoProgramChange) {
    RestorePreset(unused);
    return;
  }
  if (!refresh) return;
  Operation operation(*this);
  plug_.OnPresetsModified();
  plug_.OnRestoreState();
}

} // namespace programs
