// The bank of 64 programs and the operations on it: recall, store, init,
// copy and paste, program change with host notification, the whole bank as
// one byte sequence, and the program (FXP) and bank (FXB) files.
//
// Every program keeps its settings as a state chunk (state_chunk.h). One is
// current; the parameters hold its values as edited since it was recalled.
//
// Threads: everything runs on the main thread except a MIDI program change,
// which arrives on the audio thread. Main-thread operations take a recursive
// lock among themselves (they nest: a bank load recalls, a recall reads a
// chunk, reading a host chunk stores one) and, for the outermost one, the
// program list itself from the audio thread: an atomic owner that the audio
// thread only ever tries to take. When the main thread holds the list, a
// MIDI recall waits for the next block instead of the audio thread waiting;
// the main thread waits at most the few microseconds a recall takes. A MIDI
// change to an unused program (which must be named and filled) is left to
// the main thread's next tick. The audio thread never locks or allocates.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/byte_chunk.h"
#include "framework/plugin_api_base.h"

namespace programs {

class ProgramStore {
public:
  // Fixed, and equal to programs - 1 for this bank.
  static constexpr double kProgramParamDivisor = 63.0;
  static constexpr const char* kInitName = "Init";
  static constexpr const char* kUserPresetName = "user preset";
  // In the bundle's resources folder.
  static constexpr const char* kInitialBankFile = "init.fxb";
  // Room for the largest chunk (255-character name), so that recalling an
  // unused program from the audio thread fills it without allocating.
  static constexpr int kReservedChunkBytes = 1024;

  // The plug-in must outlive the store; its programs exist already.
  explicit ProgramStore(qm::PluginAPIBase& plug);
  ProgramStore(const ProgramStore&) = delete;
  ProgramStore& operator=(const ProgramStore&) = delete;

  // --- State chunk, under the lock (the instrument's overrides) ---
  bool serializeState(qm::IByteChunk& chunk) const;
  int unserializeState(const qm::IByteChunk& chunk, int startPos);
  // The host's saved state: the stored name and program come back too.
  int unserializeQuillmereState(const qm::IByteChunk& chunk, int startPos);

  // --- Programs (main thread) ---
  // Makes a program current. An unused one is named "user preset N" and takes
  // the current settings; a used one applies its settings. False for an
  // index outside the bank or a chunk that does not apply completely.
  bool RestorePreset(int idx);
  // Empty for an index outside the bank.
  std::string GetPresetName(int idx) const;
  // Stores the current settings into the current program; a non-empty name
  // renames it.
  void ModifyCurrentPreset(const char* name = nullptr);
  bool SerializePresets(qm::IByteChunk& chunk) const;
  // Returns the position after the last program read, or -1.
  int UnserializePresets(const qm::IByteChunk& chunk, int startPos);

  void initPreset();
  // The player's change of many values at once (an undo, a comparison): the
  // real value of every parameter, applied and told to the host as one group
  // of gestures. Values beyond the parameters are ignored, missing ones left.
  void setSound(const std::vector<double>& values);
  // The current program as it is stored, without the edits made since:
  // applied and told to the host as one group of gestures. False when the
  // stored settings do not apply completely.
  bool recallStoredSound();
  void copyPreset();
  // Nothing while the copy buffer is empty.
  void pastePreset();
  // The editor's program change: stores the program being left, moves the
  // host's program parameter, recalls, and tells the host every value, all
  // in one group of gestures. False (and nothing changes) for an index
  // outside the bank.
  bool changePreset(int idx);

  // --- Files (main thread); false when the file was not usable ---
  bool SavePresetAsFXP(const std::string& path) const;
  bool SaveBankAsFXB(const std::string& path) const;
  bool LoadPresetFromFXP(const std::string& path);
  bool LoadBankFromFXB(const std::string& path);
  // The same loaders on a file's bytes.
  bool loadPresetFromBytes(std::string_view file);
  bool loadBankFromBytes(std::string_view file);
  // The files' bytes as the savers write them; false when the settings
  // cannot be serialised.
  bool programFileBytes(std::string& out) const;
  bool bankFileBytes(std::string& out) const;

  // Start-up: the startup bank, else (clearing the path in memory) the
  // initial bank in the bundle's resources folder, else 64 unused programs.
  bool initAllPrograms(std::string& startupBankPath, const std::string& resourceFolder);

  // --- MIDI program change (audio thread) ---
  // Never blocks and never allocates. Recalls at once when the main thread
  // is not using the bank, otherwise at the next tryApplyPendingProgramChange.
  void requestProgramChange(int idx);
  // Call at the start of every block; true when a pending recall happened.
  bool tryApplyPendingProgramChange();
  // Main thread (idle tick): shows a recall made on the audio thread in the
  // editor. The editor is never touched from the audio thread.
  void refreshEditorAfterRecall();

  // For a main-thread caller that runs several operations as one: while it
  // lives, nothing else touches the program list, a MIDI recall included.
  class Access {
  public:
    explicit Access(const ProgramStore& store);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

  private:
    const ProgramStore& store_;
    std::lock_guard<std::recursive_mutex> lock_;
  };
  // Whether an operation holds the program list right now (any thread).
  bool inUse() const { return owner_.load(std::memory_order_acquire) != kFree; }
  int copiedFromIdx() const { return copiedFrom_; }
  const qm::IByteChunk& copyBuffer() const { return copyBuffer_; }

private:
  static constexpr int kNoProgramChange = -1;

  enum Owner { kFree = 0, kMainThread = 1, kAudioThread = 2 };

  // An operation that may reach the host: the host hears of it once the
  // program list is free again.
  struct Operation {
    explicit Operation(const ProgramStore& store)
        : hold(store.plug_.GetHostLink()), access(store) {}
    qm::HostCallHold hold;
    Access access;
  };

  bool restore(int idx, bool notifyEditor);
  void storeCurrent(const char* name);
  void pushValuesToEditor();
  // Every value set and applied, then told to the host and the editor.
  void applyFromEditor(const std::vector<double>& values);
  void applyParameterList(std::string_view values);
  void storeLoadedProgram(const char* name);

  qm::PluginAPIBase& plug_;
  mutable std::recursive_mutex mutex_;
  mutable std::atomic<int> owner_{kFree};
  mutable int mainDepth_ = 0; // nesting of main-thread access, under mutex_
  qm::IByteChunk copyBuffer_;
  int copiedFrom_ = -1;
  std::atomic<int> pendingProgram_{kNoProgramChange};
  std::atomic<int> mainThreadRecall_{kNoProgramChange};
  std::atomic<bool> editorRefreshPending_{false};
};

} // namespace programs
