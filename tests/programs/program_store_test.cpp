/*
 * Exercises the instrument's bank of 64 programs: recalling, storing, copying, pasting and
 * resetting programs, what the host is told on a program change, how the bank is written and read
 * back, program changes asked for from the audio thread, and which bank start-up loads. An unused
 * program gets a running "user preset" name on its first recall and takes the live settings. A
 * change from the audio thread is not applied while the main thread holds the bank, and it never
 * notifies the editor. The editor notice, and the recall of an unused program, come on the main
 * thread's OnIdle.
 */
#include <thread>

#include "programs/halvora_fixture.h"
#include "support/allocation_counter.h"

namespace programs_test {
namespace {

using ProgramStore = HalvoraTest;

// Program 10 is unused, so recalling it names it "user preset 1", marks it used and stores the
// live settings; program 11 then gets "user preset 2".
TEST_F(ProgramStore, UnusedProgramsAreNamedInTurnAndTakeCurrentSettings) {
  setValues(nonDefaultValues());
  ASSERT_TRUE(plug->RestorePreset(10));
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 10);
  EXPECT_STREQ(plug->GetPreset(10)->mName, "user preset 1");
  EXPECT_TRUE(plug->GetPreset(10)->mInitialized);
  EXPECT_EQ(values(), nonDefaultValues());

  // The stored chunk applies back to the same settings.
  setValues(values());
  std::vector<double> other = nonDefaultValues();
  // Changing one value before the second recall shows that the settings come from program 10's
  // stored chunk.
  other[kSplitKey] = 30;
  setValues(other);
  ASSERT_TRUE(plug->RestorePreset(10));
  EXPECT_EQ(values(), nonDefaultValues());

  ASSERT_TRUE(plug->RestorePreset(11));
  EXPECT_STREQ(plug->GetPreset(11)->mName, "user preset 2");
}

TEST_F(ProgramStore, RecallOutsideBankChangesNothing) {
  plug->SetCurrentPresetIdx(3);
  // -1, 64 and 127 all lie outside the 64 programs: each recall fails, the current program stays 3
  // and the name comes back empty.
  for (int idx : {-1, 64, 127}) {
    EXPECT_FALSE(plug->RestorePreset(idx));
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 3);
    EXPECT_EQ(plug->GetPresetName(idx), "");
  }
  EXPECT_EQ(plug->GetPresetName(0), "empty");
}

TEST_F(ProgramStore, RecallOfUsedProgramWithEmptyChunkFails) {
  // The program is marked used but holds nothing, so the recall fails instead of applying an empty
  // chunk.
  plug->GetPreset(4)->mInitialized = true;
  plug->SetCurrentPresetIdx(1);
  EXPECT_FALSE(plug->RestorePreset(4));
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
}

TEST_F(ProgramStore, RecallTellsTheEditor) {
  plug->RestorePreset(2);
  EXPECT_EQ(plug->presetsModified, 1);
}

TEST_F(ProgramStore, ModifyStoresSettingsAndRenamesOnlyWithName) {
  plug->SetCurrentPresetIdx(6);
  setValues(nonDefaultValues());
  plug->ModifyCurrentPreset("Bright");
  EXPECT_STREQ(plug->GetPreset(6)->mName, "Bright");
  // Storing into a program that was never recalled renames it but leaves it unused.
  EXPECT_FALSE(plug->GetPreset(6)->mInitialized);
  // An empty name and no name both store the settings without renaming.
  plug->ModifyCurrentPreset("");
  plug->ModifyCurrentPreset();
  EXPECT_STREQ(plug->GetPreset(6)->mName, "Bright");
  qm::IByteChunk now;
  plug->SerializeState(now);
  EXPECT_TRUE(plug->GetPreset(6)->mChunk.IsEqual(now));
}

TEST_F(ProgramStore, PasteTakesCopiedSettingsAndTheSourcesNewName) {
  plug->RestorePreset(3);
  setValues(nonDefaultValues());
  // The copy holds program 3's settings as they are now and remembers index 3, so program 3's
  // later rename is the name the paste takes.
  plug->copyPreset();
  EXPECT_EQ(plug->programs().copiedFromIdx(), 3);
  plug->ModifyCurrentPreset("Renamed Three");

  setValues(values());
  plug->changePreset(7);
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->Set(plug->GetParam(i)->GetDefault());
  plug->pastePreset();
  EXPECT_EQ(values(), nonDefaultValues());
  EXPECT_STREQ(plug->GetPreset(7)->mName, "Renamed Three");
  EXPECT_STREQ(plug->GetPreset(3)->mName, "Renamed Three");
}

TEST_F(ProgramStore, PasteOntoCopiedProgramKeepsItsName) {
  plug->RestorePreset(3);
  plug->ModifyCurrentPreset("Same");
  plug->copyPreset();
  plug->pastePreset();
  EXPECT_STREQ(plug->GetPreset(3)->mName, "Same");
}

TEST_F(ProgramStore, PasteWithEmptyBufferDoesNothing) {
  setValues(nonDefaultValues());
  // Cleared so that any parameter change made by the paste would show.
  plug->paramChanges.clear();
  plug->pastePreset();
  EXPECT_EQ(values(), nonDefaultValues());
  EXPECT_TRUE(plug->paramChanges.empty());
  EXPECT_STREQ(plug->GetPreset(0)->mName, "empty");
}

TEST_F(ProgramStore, InitResetsEveryParameterAndTellsTheHost) {
  plug->SetCurrentPresetIdx(9);
  setValues(nonDefaultValues());
  host.calls.clear();
  plug->initPreset();
  int informed = 0, copied = 0;
  for (const std::string& call : host.calls) {
    // When the third set arrives exactly two informs must have been counted, which pins the order
    // to set, inform, set, inform for all the parameters.
    informed += call.rfind("inform ", 0) == 0;
    // The host's own copy of each value follows, before it hears of it.
    if (call.rfind("set ", 0) == 0) {
      ++copied;
      EXPECT_EQ(informed, copied - 1) << call;
    }
  }
  EXPECT_EQ(informed, kNumParams);
  EXPECT_EQ(copied, kNumParams);
  // The default travels as a normalised value, as a host would hear it.
  for (int i = 0; i < plug->NParams(); ++i) {
    const qm::IParam* p = plug->GetParam(i);
    // The default goes to normalised form and back, so a value rounded on that trip is what must
    // be live, not the raw default.
    EXPECT_EQ(p->Value(), p->FromNormalized(p->ToNormalized(p->GetDefault()))) << i;
  }
  EXPECT_STREQ(plug->GetPreset(9)->mName, "Init");
}

TEST_F(ProgramStore, ChangeMovesHostProgramParameter) {
  struct Case {
    int program;
    const char* value;
  };
  // The host's program parameter is the index over 63, so program 21 gives 21/63, printed as
  // 0.333333.
  for (const Case c : {Case{63, "1.000000"}, Case{0, "0.000000"}, Case{21, "0.333333"}}) {
    host.calls.clear();
    ASSERT_TRUE(plug->changePreset(c.program));
    // One group: the player's change, in a gesture ...
    const std::vector<std::string> expected = {"beginGroup", std::string("set 65537 ") + c.value,
                                               "begin 65537",
                                               std::string("inform 65537 ") + c.value, "end 65537"};
    // The count is 5 calls for the group opening and the program change, 94 for the 93 copies plus
    // valuesChanged, 4 gesture calls for each of the 93 values, and endGroup: 472 in all for each
    // case.
    ASSERT_EQ(host.calls.size(), 5u + 94u + 4u * 93u + 1u) << c.program;
    EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 5), expected)
        << c.program;
    // ... the recall: the host's copy of every value, and a request to read them ...
    EXPECT_EQ(host.calls[5].rfind("set 0 ", 0), 0u) << c.program;
    EXPECT_EQ(host.calls[5 + 93], "valuesChanged") << c.program;
    // ... and every value it brings, each in a gesture.
    for (int i = 0; i < 93; ++i) {
      const std::size_t at = 5 + 94 + 4 * static_cast<std::size_t>(i);
      EXPECT_EQ(host.calls[at + 1], "begin " + std::to_string(i)) << c.program;
      EXPECT_EQ(host.calls[at + 3], "end " + std::to_string(i)) << c.program;
    }
    EXPECT_EQ(host.calls.back(), "endGroup") << c.program;
    EXPECT_EQ(plug->GetCurrentPresetIdx(), c.program);
  }
}

TEST_F(ProgramStore, ChangeStoresTheProgramBeingLeft) {
  plug->RestorePreset(1);
  setValues(nonDefaultValues());
  // Leaving program 1 stores its live settings into it, so after a reset the return to program 1
  // brings them back.
  plug->changePreset(2);
  setValues(values());
  for (int i = 0; i < plug->NParams(); ++i) plug->GetParam(i)->Set(plug->GetParam(i)->GetDefault());
  plug->changePreset(1);
  EXPECT_EQ(values(), nonDefaultValues());
}

TEST_F(ProgramStore, ChangeOutsideBankIsRefused) {
  plug->RestorePreset(1);
  host.calls.clear();
  // Out-of-range changes are refused before anything reaches the host.
  EXPECT_FALSE(plug->changePreset(64));
  EXPECT_FALSE(plug->changePreset(-1));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
}

TEST_F(ProgramStore, BankRecordsAreNameFlagAndSettings) {
  plug->RestorePreset(0);
  plug->ModifyCurrentPreset("Zero");
  qm::IByteChunk bank;
  ASSERT_TRUE(plug->programs().SerializePresets(bank));
  // Each record is a 4-byte name length, the name, a 1-byte used flag, and then the settings for a
  // used program, so "Zero" takes 4 + 4 + 1 + chunk size. Each of the other 63 is an unused
  // "empty" with no settings: 10 bytes.
  const int first = 4 + 4 + 1 + plug->GetPreset(0)->mChunk.Size();
  EXPECT_EQ(bank.Size(), first + 63 * (4 + 5 + 1));
  int32_t length = 0;
  bank.Get(&length, first);
  EXPECT_EQ(length, 5);
  // The sixth byte checked is the used flag after the name, zero for an unused program.
  EXPECT_TRUE(bank.HasBytesAt("empty\0", 6, first + 4));
}

TEST_F(ProgramStore, UsedProgramWithoutSettingsIsWrittenAsUnused) {
  plug->RestorePreset(9);
  plug->GetPreset(4)->mInitialized = true; // its settings never arrived
  qm::IByteChunk bank;
  ASSERT_TRUE(plug->programs().SerializePresets(bank));
  ProbeHalvora other;
  // A complete read starting at position 0 returns the bank's size.
  EXPECT_EQ(other.programs().UnserializePresets(bank, 0), bank.Size());
  EXPECT_FALSE(other.GetPreset(4)->mInitialized);
  EXPECT_TRUE(other.GetPreset(9)->mInitialized);
  EXPECT_STREQ(other.GetPreset(9)->mName, "user preset 1");
}

TEST_F(ProgramStore, BankSurvivesRoundTrip) {
  std::mt19937 rng(99);
  for (int p : {0, 5, 63}) {
    plug->changePreset(p);
    setValues(randomValues(*plug, rng));
    plug->ModifyCurrentPreset(("Program " + std::to_string(p)).c_str());
  }
  plug->changePreset(5);
  qm::IByteChunk bank;
  ASSERT_TRUE(plug->programs().SerializePresets(bank));

  ProbeHalvora other;
  other.SetCurrentPresetIdx(5);
  EXPECT_EQ(other.programs().UnserializePresets(bank, 0), bank.Size());
  for (int p = 0; p < 64; ++p) {
    EXPECT_STREQ(other.GetPreset(p)->mName, plug->GetPreset(p)->mName) << p;
    EXPECT_EQ(other.GetPreset(p)->mInitialized, plug->GetPreset(p)->mInitialized) << p;
    // Loading rewrites each chunk's header from the live instance; the
    // settings behind it are what must survive.
    const qm::IByteChunk& loaded = other.GetPreset(p)->mChunk;
    const qm::IByteChunk& saved = plug->GetPreset(p)->mChunk;
    // The stored settings are the last 744 bytes, 93 doubles of 8 bytes each; a program that lacks
    // them must lack them on both sides.
    ASSERT_EQ(loaded.Size() >= 744, saved.Size() >= 744) << p;
    if (saved.Size() >= 744) {
      EXPECT_EQ(bytes(loaded).substr(static_cast<size_t>(loaded.Size() - 744)),
                bytes(saved).substr(static_cast<size_t>(saved.Size() - 744)))
          << p;
    }
  }
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(other.GetParam(i)->Value(), plug->GetParam(i)->Value()) << i;
}

TEST_F(ProgramStore, BankInEarlierLayoutIsRewritten) {
  qm::IByteChunk bank;
  bank.PutStr("Old");
  const uint8_t used = 1;
  bank.Put(&used);
  bank.PutChunk(doublesChunk(nonDefaultValues()));
  plug->SetCurrentPresetIdx(0);
  // A record in the earlier layout (length-prefixed name, flag, then the doubles without the
  // format tag) makes the read return -1. Its name is still taken, its chunk is rewritten with the
  // tag in front, and as the current program its values are applied.
  EXPECT_EQ(plug->programs().UnserializePresets(bank, 0), -1);
  EXPECT_STREQ(plug->GetPreset(0)->mName, "Old");
  EXPECT_TRUE(plug->GetPreset(0)->mChunk.HasBytesAt(programs::kStateFormatTag,
                                                    programs::kStateFormatTagLen, 0));
  EXPECT_EQ(values(), nonDefaultValues());
}

TEST_F(ProgramStore, BankCutInsideANameLeavesThatProgram) {
  qm::IByteChunk bank;
  bank.PutStr("First");
  const uint8_t unused = 0;
  bank.Put(&unused);
  const int32_t length = 20;
  // The second name claims 20 bytes with only 3 left, so reading stops there: program 0 is loaded
  // and program 1 keeps its name.
  bank.Put(&length);
  bank.PutBytes("Sec", 3);
  plug->GetPreset(1)->SetName("Keep me");
  plug->RestorePreset(9); // a used current program, recalled after the load
  EXPECT_EQ(plug->programs().UnserializePresets(bank, 0), -1);
  EXPECT_STREQ(plug->GetPreset(0)->mName, "First");
  EXPECT_STREQ(plug->GetPreset(1)->mName, "Keep me");
}

TEST_F(ProgramStore, BankNamesStopAtNulAndNonPositiveLengthsAreEmpty) {
  qm::IByteChunk bank;
  const int32_t withNul = 6;
  bank.Put(&withNul);
  // A length of 6 over "ab\0cd!" gives "ab", cut at the NUL, and the second record's length of -5
  // gives an empty name.
  bank.PutBytes("ab\0cd!", 6);
  const uint8_t unused = 0;
  bank.Put(&unused);
  const int32_t negative = -5;
  bank.Put(&negative);
  bank.Put(&unused);
  plug->RestorePreset(9);
  plug->programs().UnserializePresets(bank, 0);
  EXPECT_STREQ(plug->GetPreset(0)->mName, "ab");
  EXPECT_STREQ(plug->GetPreset(1)->mName, "");
}

// --- MIDI program change from the audio thread ---

TEST_F(ProgramStore, AudioRecallWaitsWhileMainThreadHoldsTheBank) {
  plug->RestorePreset(3);
  plug->RestorePreset(0);
  bool appliedWhileHeld = true;
  {
    // While this scope holds the bank, the audio thread's request must return without applying the
    // change. Joining the thread inside the scope would hang if the request waited for the bank.
    const programs::ProgramStore::Access held(plug->programs());
    std::thread audio([&] {
      plug->requestProgramChange(3);
      appliedWhileHeld = plug->GetCurrentPresetIdx() == 3;
    });
    audio.join();
  }
  EXPECT_FALSE(appliedWhileHeld);
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
  bool applied = false;
  std::thread audio([&] { applied = plug->tryApplyPendingProgramChange(); });
  audio.join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 3);
  // With nothing left pending, the second try reports false.
  EXPECT_FALSE(plug->tryApplyPendingProgramChange());
}

TEST_F(ProgramStore, AudioRecallNeitherAllocatesNorTouchesTheEditor) {
  plug->RestorePreset(4);
  setValues(nonDefaultValues());
  plug->ModifyCurrentPreset();
  plug->RestorePreset(0);
  plug->presetsModified = 0;
  // Reserves room so the probe's push_back in OnParamChange does not count as an allocation inside
  // the scope.
  plug->paramChanges.reserve(1000);

  // Starts at 1 so that the check fails if the thread never writes the count.
  size_t allocations = 1;
  std::thread audio([&] {
    test_support::AllocationScope scope;
    plug->requestProgramChange(4);  // a used program
    plug->requestProgramChange(99); // outside the bank
    plug->ApplyParamChanges();      // the block that follows
    allocations = scope.allocations();
  });
  audio.join();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 4);
  EXPECT_EQ(values(), nonDefaultValues());
  EXPECT_EQ(plug->presetsModified, 0);

  // The editor hears of the recall only at the main thread's idle tick, once, and not again on the
  // next tick.
  plug->OnIdle();
  EXPECT_EQ(plug->presetsModified, 1);
  EXPECT_EQ(plug->presetsModifiedThread, std::this_thread::get_id());
  plug->OnIdle();
  EXPECT_EQ(plug->presetsModified, 1);
}

// An unused program must be named and filled, which is the main thread's
// work: the audio thread leaves it for the next tick.
TEST_F(ProgramStore, AudioChangeToAnUnusedProgramIsRecalledOnTheMainThread) {
  // Programs 0 and 1 become "user preset 1" and "user preset 2", so the unused program 20,
  // recalled at idle, becomes "user preset 3".
  plug->RestorePreset(0);
  plug->RestorePreset(1);
  std::thread audio([&] { plug->requestProgramChange(20); });
  audio.join();
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
  EXPECT_STREQ(plug->GetPreset(20)->mName, "empty");
  plug->OnIdle();
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 20);
  EXPECT_STREQ(plug->GetPreset(20)->mName, "user preset 3");

  // A later change of the audio thread wins over one still waiting.
  std::thread later([&] {
    plug->requestProgramChange(30);
    plug->requestProgramChange(0);
  });
  later.join();
  // After the idle tick program 0 is current, and program 30 was never named or filled.
  plug->OnIdle();
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 0);
  EXPECT_STREQ(plug->GetPreset(30)->mName, "empty");
}

// --- Start-up ---

class StartupPrograms : public HalvoraTest {
protected:
  // Builds the bank from a fresh instance whose program 0 is recalled and renamed, so the name
  // shows which file was loaded.
  std::string writeBank(const std::string& path, const char* name) {
    ProbeHalvora source;
    source.RestorePreset(0);
    source.ModifyCurrentPreset(name);
    source.SaveBankAsFXB(path);
    return path;
  }
  test_support::TempFolder folder;
};

TEST_F(StartupPrograms, StartupBankComesFirst) {
  std::string startup = writeBank(folder / "startup.fxb", "From Startup");
  platform::createFolders(folder / "Halvora.vst3/Contents/Resources");
  writeBank(folder / "Halvora.vst3/Contents/Resources/init.fxb", "From Init");
  // When the startup bank loads, its path is kept and the init bank under the resources folder is
  // not used.
  EXPECT_TRUE(
      plug->programs().initAllPrograms(startup, folder / "Halvora.vst3/Contents/Resources"));
  EXPECT_EQ(startup, folder / "startup.fxb");
  EXPECT_STREQ(plug->GetPreset(0)->mName, "From Startup");
}

TEST_F(StartupPrograms, UnusableStartupBankFallsBackToInitialBank) {
  platform::createFolders(folder / "Halvora.vst3/Contents/Resources");
  writeBank(folder / "Halvora.vst3/Contents/Resources/init.fxb", "From Init");
  test_support::writeText(folder / "broken.fxb", "not a bank");
  for (std::string startup : {std::string(), folder / "missing.fxb", folder / "broken.fxb"}) {
    EXPECT_TRUE(
        plug->programs().initAllPrograms(startup, folder / "Halvora.vst3/Contents/Resources"));
    // An empty, missing or unreadable startup path falls back to init.fxb, and the path, passed by
    // reference, is cleared.
    EXPECT_EQ(startup, "");
    EXPECT_STREQ(plug->GetPreset(0)->mName, "From Init");
  }
}

TEST_F(StartupPrograms, WithoutAnyBankProgramsStayEmpty) {
  std::string startup = folder / "missing.fxb";
  const std::vector<double> before = values();
  // With neither bank present the call fails, every program stays "empty" and unused, and the live
  // values are untouched.
  EXPECT_FALSE(
      plug->programs().initAllPrograms(startup, folder / "Halvora.vst3/Contents/Resources"));
  for (int p = 0; p < 64; ++p) {
    EXPECT_STREQ(plug->GetPreset(p)->mName, "empty");
    EXPECT_FALSE(plug->GetPreset(p)->mInitialized);
  }
  EXPECT_EQ(values(), before);
}

} // namespace
} // namespace programs_test
