// Every command of the option menu end to end, as a user gives it: click the
// option button, choose the item, answer the boxes and dialogs (scripted),
// then look at the instrument, the files and the configuration file.
#include "editor_fixture.h"

#include <chrono>
#include <thread>

#include "core/param_ids.h"
#include "identity/version.h"
#include "settings/loopback_server.h"

namespace editor_test {
namespace {

using Answer = EMsgBoxResult;

constexpr int kOptionButton = 4;

class CommandTest : public EditorTest {
public:
  void SetUp() override { open(); }

  // Chooses an item of the option menu (a path through its submenus).
  void command(std::vector<int> path) {
    // The menu exists only after the option button is clicked; choose then follows the path of
    // item indices through that menu and its submenus.
    clickControl(kOptionButton);
    choose(std::move(path));
  }
  // Shorthand for a top-level item, so command(5) is the same as command({5}).
  void command(int item) { command(std::vector<int>{item}); }

  void answerBoxes(std::initializer_list<Answer> answers) {
    // Answers are appended to the scripted platform's queue in the order given. A test that
    // expects several boxes lists their answers in the order the boxes will appear.
    for (Answer a : answers) platform->script().messageBoxAnswers.push_back(a);
  }
  void chooseFiles(std::initializer_list<std::string> paths) {
    // Paths are queued like the answers. A command whose dialog finds no queued path counts as
    // cancelled, which the tests below rely on wherever they write "cancelled".
    for (const std::string& p : paths) platform->script().fileChoices.push_back(p);
  }

  // Returns the text and caption of each box recorded since the last ClearRecords, as pairs. One
  // EXPECT_EQ can then compare the whole sequence at once.
  std::vector<std::pair<std::string, std::string>> boxes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& box : platform->MessageBoxes()) out.emplace_back(box.text, box.caption);
    return out;
  }
  // Gives a program a recognisable state: select it, set its cutoff as the UI would, and rename
  // it. Later checks of cutoff() and the name show whether a command replaced that program.
  void markProgram(int program, double cutoff, const char* name) {
    plug->changePreset(program);
    plug->SendParameterValueFromUI(kVCFCutoff, cutoff);
    plug->ModifyCurrentPreset(name);
  }
  // The value is normalized, so it compares directly with the cutoff passed to markProgram.
  double cutoff() const { return plug->GetParam(kVCFCutoff)->GetNormalized(); }
};

using Box = std::pair<std::string, std::string>;

// The release after this one (kReleaseNumber + 1) as the offer shows it.
std::string nextPatch() {
  // Raises only the patch number, so version 2.3.4 yields "2.3.5". This must match the text the
  // offer box prints for a reply of kReleaseNumber + 1.
  return std::to_string(halvora::kVersionMajor) + "." + std::to_string(halvora::kVersionMinor) +
         "." + std::to_string(halvora::kVersionPatch + 1);
}

// --- Copy, paste, init -------------------------------------------------------------------

TEST_F(CommandTest, PasteAsksFirstAndOnlyNoKeepsTheProgram) {
  // The box is YesNo, yet Cancel still pastes. Only an explicit No keeps the target program.
  struct Case {
    Answer answer;
    bool pasted;
  } cases[] = {{Answer::Yes, true}, {Answer::No, false}, {Answer::Cancel, true}};
  for (const Case& c : cases) {
    // Each round copies program 1 and pastes into program 2. Both are re-marked every time, so a
    // paste from an earlier round cannot carry over.
    markProgram(1, 0.2, "Source");
    command(0); // Copy Program
    markProgram(2, 0.7, "Target");
    // Cleared here so that boxes() holds only the paste question and nothing from the copy.
    platform->ClearRecords();
    answerBoxes({c.answer});
    command(1); // Paste Program
    EXPECT_EQ(boxes(), (std::vector<Box>{{"Do you really want to overwrite the current program?",
                                          "Paste Program"}}));
    EXPECT_EQ(platform->MessageBoxes()[0].type, EMsgBoxType::YesNo);
    EXPECT_NEAR(cutoff(), c.pasted ? 0.2 : 0.7, 1e-9);
    EXPECT_EQ(plug->GetPresetName(2), c.pasted ? "Source" : "Target");
    // Paste replaces the current program's contents but leaves program 2 selected.
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 2);
  }
}

TEST_F(CommandTest, InitAsksFirst) {
  // No must leave the name untouched. Yes renames the program to "Init" and returns the cutoff to
  // its default.
  markProgram(4, 0.1, "Keep Me");
  answerBoxes({Answer::No});
  command(2);
  EXPECT_EQ(boxes(), (std::vector<Box>{{"Do you really want to initialize the current program?",
                                        "Initialize Program"}}));
  EXPECT_EQ(plug->GetPresetName(4), "Keep Me");
  answerBoxes({Answer::Yes});
  command(2);
  EXPECT_EQ(plug->GetPresetName(4), "Init");
  // Compared in plain values rather than normalized ones, since both sides use Value and
  // GetDefault.
  EXPECT_DOUBLE_EQ(plug->GetParam(kVCFCutoff)->Value(), plug->GetParam(kVCFCutoff)->GetDefault());
}

// --- Program and bank files ----------------------------------------------------------------

TEST_F(CommandTest, SaveProgramProposesItsNameWithoutIllegalCharacters) {
  struct Case {
    std::string name;
    std::string proposed;
  } cases[] = {
      {"A/B:C", "A_B_C"},
      {"q\"*<>?\\|x", "q_______x"},
      {std::string(70, 'n'), std::string(63, 'n')},
  };
  for (const Case& c : cases) {
    plug->ModifyCurrentPreset(c.name.c_str());
    platform->ClearRecords();
    // No file is queued, so only the dialog's proposal is checked and nothing is written.
    command(5); // cancelled: no file chosen
    ASSERT_EQ(platform->FileDialogs().size(), 1u);
    const auto& dialog = platform->FileDialogs()[0];
    EXPECT_EQ(dialog.action, EFileAction::Save);
    EXPECT_EQ(dialog.fileName, c.proposed);
    EXPECT_EQ(dialog.ext, "fxp");
    // Before any file has been saved or loaded, the dialog starts in home.
    EXPECT_EQ(dialog.folder, home.path()) << "the configuration's program folder";
  }
}

TEST_F(CommandTest, AProgramSavedAndLoadedBackRestoresItAndTheFolderIsRemembered) {
  // Save writes the file without a box. Loading it back into the current program 6 restores both
  // the cutoff and the name.
  markProgram(6, 0.33, "Saved Sound");
  const std::string path = files / "saved.fxp";
  chooseFiles({path});
  command(5);
  ASSERT_TRUE(test_support::exists(path));
  EXPECT_TRUE(boxes().empty());

  // Program 6 is changed between save and load, so the load is observable.
  markProgram(6, 0.9, "Changed");
  chooseFiles({path});
  command(4); // Load Program
  EXPECT_EQ(platform->FileDialogs().back().action, EFileAction::Open);
  EXPECT_NEAR(cutoff(), 0.33, 1e-9);
  EXPECT_EQ(plug->GetPresetName(6), "Saved Sound");
  EXPECT_TRUE(boxes().empty());

  // The folder of the last chosen file carries over even from a program dialog to the bank dialog.
  // The bank dialog proposes its own fixed name, not the program's.
  command(7); // Save Bank, cancelled: it starts where the program was saved
  EXPECT_EQ(platform->FileDialogs().back().folder, files.path());
  EXPECT_EQ(platform->FileDialogs().back().fileName, "Halvora");
  EXPECT_EQ(platform->FileDialogs().back().ext, "fxb");
}

TEST_F(CommandTest, AnUnusableFileIsReportedAndChangesNothing) {
  // Plain text instead of program data gives one error box and keeps the marked cutoff and name.
  const std::string bad = files / "broken.fxp";
  test_support::writeText(bad, "not a program");
  markProgram(0, 0.4, "Before");
  chooseFiles({bad});
  command(4);
  EXPECT_EQ(boxes(), (std::vector<Box>{{"Cannot load file!", "Error"}}));
  EXPECT_NEAR(cutoff(), 0.4, 1e-9);
  EXPECT_EQ(plug->GetPresetName(0), "Before");
  // The next dialog starts beside the failed file.
  command(5);
  EXPECT_EQ(platform->FileDialogs().back().folder, files.path());

  // Queuing the path before the file exists is fine, because the file is read only when the
  // command runs.
  chooseFiles({files / "broken.fxb"});
  test_support::writeText(files / "broken.fxb", "not a bank");
  command(6);
  // Uses back() because the earlier program error is still recorded; nothing was cleared.
  EXPECT_EQ(boxes().back(), Box("Cannot load file!", "Error"));
}

TEST_F(CommandTest, SavingWhereNoFileCanBeWrittenIsReported) {
  // Both paths lie in a folder that does not exist. The first is used by Save Program (5) and the
  // second by Save Bank (7), and each failure shows its own box.
  chooseFiles({files / "missing/folder/x.fxp", files / "missing/folder/x.fxb"});
  command(5);
  command(7);
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{"Cannot save file!", "Error"}, {"Cannot save file!", "Error"}}));
}

TEST_F(CommandTest, CancellingTheLoadBankDialogLeavesBankAndFolderAlone) {
  // A cancelled bank dialog changes no program and shows no box. The next dialog still starts in
  // home, so cancelling does not move the remembered folder.
  const std::string name = plug->GetPresetName(10);
  command(6);
  ASSERT_EQ(platform->FileDialogs().size(), 1u);
  EXPECT_EQ(platform->FileDialogs()[0].ext, "fxb");
  EXPECT_EQ(plug->GetPresetName(10), name);
  EXPECT_TRUE(boxes().empty());
  command(5);
  EXPECT_EQ(platform->FileDialogs().back().folder, home.path());
}

TEST_F(CommandTest, ABankSavedAndLoadedBackRestoresEveryProgram) {
  // Program 20 is edited after the save, and program 0 is current when the bank loads. The
  // restored name shows that a bank covers programs other than the selected one.
  markProgram(20, 0.25, "Twenty");
  const std::string path = files / "mine.fxb";
  chooseFiles({path});
  command(7);
  ASSERT_TRUE(test_support::exists(path));
  markProgram(20, 0.75, "Changed");
  plug->changePreset(0);
  chooseFiles({path});
  command(6);
  EXPECT_EQ(plug->GetPresetName(20), "Twenty");
  EXPECT_TRUE(boxes().empty());
}

// --- The startup bank ----------------------------------------------------------------------

TEST_F(CommandTest, TheStartupBankIsSelectedLoadedAndUnselected) {
  const std::string bank = files / "startup.fxb";
  // Written by the instrument itself so the file is a valid bank.
  plug->SaveBankAsFXB(bank);
  chooseFiles({bank});
  command(9); // Select Startup Bank
  // Selecting stores the path in the settings and writes it as File= under [Startup Bank] in the
  // configuration file.
  EXPECT_EQ(plug->settings().startupBankPath, bank);
  EXPECT_NE(configText().find("[Startup Bank]\nFile=" + bank), std::string::npos) << configText();
  // Its folder is where the next dialog starts.
  command(5);
  EXPECT_EQ(platform->FileDialogs().back().folder, files.path());

  markProgram(0, 0.6, "Edited");
  // The question names the bank's path. No keeps the edited program 0, and Yes reloads every
  // program from the bank, which replaces the edited name.
  answerBoxes({Answer::No});
  command(10); // Load Startup Bank
  const std::string loadText =
      "The Startup Bank is:\n" + bank + "\n\nDo you really want to reload all programs?";
  EXPECT_EQ(boxes().back(), Box(loadText, "Load Startup Bank"));
  EXPECT_EQ(plug->GetPresetName(0), "Edited");
  answerBoxes({Answer::Yes});
  command(10);
  EXPECT_NE(plug->GetPresetName(0), "Edited");

  answerBoxes({Answer::No});
  // Unselect asks the same way. No keeps the path, and Yes clears it from both the settings and
  // the configuration file.
  command(11); // Unselect Startup Bank
  EXPECT_EQ(boxes().back(),
            Box("The Startup Bank is:\n" + bank + "\n\nDo you really want to unselect it?",
                "Unselect Startup Bank"));
  EXPECT_EQ(plug->settings().startupBankPath, bank);
  answerBoxes({Answer::Yes});
  command(11);
  EXPECT_TRUE(plug->settings().startupBankPath.empty());
  EXPECT_EQ(configText().find(bank), std::string::npos);
}

TEST_F(CommandTest, AStartupBankThatCannotBeReadIsReported) {
  // The path is set directly, with no dialog, so it points at a file that was never written;
  // loading it on Yes reports the error.
  plug->configFile().setStartupFxb(files / "gone.fxb");
  answerBoxes({Answer::Yes});
  command(10);
  EXPECT_EQ(boxes().back(), Box("Cannot load file!", "Error"));
}

// --- Folders and configuration -----------------------------------------------------------------

TEST_F(CommandTest, TheDefaultPathIsChosenWithASaveDialogAndStored) {
  // The folder is chosen through a Save dialog that proposes a placeholder name and a " "
  // extension. Only the folder of the chosen path is kept: files/anything stores files.path().
  command(13); // cancelled
  ASSERT_EQ(platform->FileDialogs().size(), 1u);
  EXPECT_EQ(platform->FileDialogs()[0].fileName, "[file name is ignored]");
  EXPECT_EQ(platform->FileDialogs()[0].ext, " ");
  EXPECT_EQ(platform->FileDialogs()[0].folder, home.path());
  chooseFiles({files / "anything"});
  command(13);
  // The stored folder is written as "Path to Program Files=" and becomes the start of the next
  // Load Program dialog.
  EXPECT_EQ(plug->settings().programFolder, files.path());
  EXPECT_NE(configText().find("Path to Program Files=" + files.path()), std::string::npos);
  command(4);
  EXPECT_EQ(platform->FileDialogs().back().folder, files.path());
}

TEST_F(CommandTest, MidiThruAndIgnoreProgramChangeToggleAndAreWrittenEachTime) {
  struct Case {
    std::vector<int> path;
    const char* key;
    // A pointer to the atomic lets the same loop read either setting.
    const std::atomic<bool>* setting;
  } cases[] = {{{15, 0}, "MIDI Thru", &plug->settings().midiThru},
               {{15, 1}, "Ignore Program Change", &plug->settings().ignoreProgramChange}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(c.setting->load());
    // Each toggle rewrites the configuration file, so both =true and =false must appear after the
    // matching click.
    command(c.path);
    EXPECT_TRUE(c.setting->load());
    EXPECT_NE(configText().find(std::string(c.key) + "=true"), std::string::npos);
    command(c.path);
    EXPECT_FALSE(c.setting->load());
    EXPECT_NE(configText().find(std::string(c.key) + "=false"), std::string::npos);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(CommandTest, ReloadConfigurationReadsTheFileOnlyOnYesAndAppliesTheScale) {
  const std::string path = configPath();
  // Both values in this file differ from the editor's current state: MIDI Thru is off and the draw
  // scale is 0.5, so a reload is visible.
  test_support::writeText(path, "[Editor]\nScale=1.000000\n[MIDI Global]\nMIDI Thru=true\n");
  const std::string question =
      "The INI configuration file is:\n" + path + "\n\nDo you really want to reload it?";
  // Neither No nor Cancel reads the file; the settings and the scale stay as they were.
  for (Answer notYes : {Answer::No, Answer::Cancel}) {
    answerBoxes({notYes});
    command(16);
    EXPECT_EQ(boxes().back(), Box(question, "Reload Configuration"));
    EXPECT_FALSE(plug->settings().midiThru.load());
    EXPECT_EQ(ui->GetDrawScale(), 0.5f);
  }
  answerBoxes({Answer::Yes});
  // Yes applies both the MIDI setting and the saved scale, resizing the window to match.
  command(16);
  EXPECT_TRUE(plug->settings().midiThru.load());
  EXPECT_EQ(ui->GetDrawScale(), 1.f);
  EXPECT_EQ(ui->WindowWidth(), 1976);

  // With the file removed, even Yes cannot reload and a problem box reports it.
  std::remove(path.c_str());
  answerBoxes({Answer::Yes});
  command(16);
  EXPECT_EQ(boxes().back(), Box("The INI file does not exist.", "Problem with INI File"));
}

TEST_F(CommandTest, SaveConfigurationWritesEverythingOnlyOnYes) {
  // These changes are made on the configuration object, not through commands, so they reach the
  // file only when Save Configuration is answered Yes.
  plug->configFile().settings.midiThru = true;
  plug->configFile().settings.setController(7, kTotalVolume);
  plug->resizeUI(3);
  answerBoxes({Answer::Cancel});
  command(17);
  EXPECT_EQ(boxes().back(), Box("The INI configuration file is:\n" + configPath() +
                                    "\n\nDo you really want to overwrite it?",
                                "Save Configuration"));
  // Cancel must not write; the file still lacks the changed MIDI Thru.
  EXPECT_EQ(configText().find("MIDI Thru=true"), std::string::npos);
  answerBoxes({Answer::Yes});
  command(17);
  const std::string text = configText();
  EXPECT_NE(text.find("MIDI Thru=true"), std::string::npos) << text;
  EXPECT_NE(text.find("CC7=" + std::to_string(kTotalVolume)), std::string::npos) << text;
  EXPECT_NE(text.find("Scale=0.707107"), std::string::npos) << text;
}

TEST_F(CommandTest, SaveWindowSizeWritesTheDrawScaleAndSaysWhere) {
  // A dragged scale: the window is scaled, the GUI scale stays.
  ui->Resize(1976, 1392, 0.8f, true);
  command(20);
  // The saved value is the draw scale, written under [Editor].
  EXPECT_NE(configText().find("[Editor]\nScale=0.800000"), std::string::npos) << configText();
  EXPECT_EQ(boxes().back(),
            Box("The current window size was saved to the INI configuration file:\n" + configPath(),
                "Save Window Size"));
  EXPECT_EQ(plug->settings().guiScale, 0.5f);
  // Reopening the same instance returns to its own guiScale, while a new instance made by
  // makeInstrument reads 0.8 from the file.
  close();
  open();
  EXPECT_EQ(ui->GetDrawScale(), 0.5f) << "the same instance reopens at its GUI scale";
  makeInstrument();
  open();
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 0.8f) << "a new instance reads the saved scale";
}

TEST_F(CommandTest, AConfigurationThatCannotBeWrittenIsReported) {
  const std::string folder = settingsFolder.path() + "/Quillmere";
  // runWithoutWriteAccess returns no value where write access cannot be taken away, and the test
  // then skips instead of failing.
  const std::optional<bool> reported = test_support::runWithoutWriteAccess(folder, [&] {
    platform->ClearRecords();
    // Two different writes, a toggle and Save Window Size, must each report the failure with its
    // own box.
    command({15, 0});
    command(20);
    return boxes() ==
           std::vector<Box>{{"Cannot save file!", "Error"}, {"Cannot save file!", "Error"}};
  });
  if (!reported) GTEST_SKIP() << "cannot take write access away here";
  EXPECT_TRUE(*reported);
}

TEST_F(CommandTest, WindowSizesAndTheVoiceScheduleComeFromTheMenu) {
  // Items of submenu 19 set the window size; the widths are checked directly.
  command({19, 4});
  EXPECT_EQ(ui->WindowWidth(), 1976);
  command({19, 2});
  EXPECT_EQ(ui->WindowWidth(), 988);
  command({19, 5});
  EXPECT_EQ(ui->WindowWidth(), 3952);
  // Item 14 toggles the voice display both in the editor's state and in the control's visibility.
  command(14);
  EXPECT_TRUE(editor().voicesShown());
  EXPECT_FALSE(editor().voiceDisplay()->IsHidden());
  command(14);
  EXPECT_FALSE(editor().voicesShown());
}

TEST_F(CommandTest, VisitOpensTheMakersSite) {
  command({22, 1});
  // Exactly one URL is opened, the version service's web address.
  EXPECT_EQ(platform->OpenedURLs(), std::vector<std::string>{editor().versionService().webAddress});
}

// --- The online check ----------------------------------------------------------------------

class OnlineCheckTest : public CommandTest {
public:
  void serve(std::string answer, bool hang = false) {
    // The new server replaces the previous one, whose unique_ptr releases it. The editor's version
    // check is pointed at it over http.
    server = std::make_unique<settings_test::LoopbackServer>(std::move(answer), hang);
    VersionService service = VersionService::at("http", server->host());
    // A hanging server gets a 400 ms total timeout so the check fails fast; a replying one gets
    // 3000 ms.
    service.timeouts.total = std::chrono::milliseconds(hang ? 400 : 3000);
    editor().setVersionService(service);
  }
  // The idle tick on this (the main) thread until a box shows.
  void waitForBoxes(size_t count) {
    // The loop runs at most 3000 × 5 ms, about 15 s. idle() is called each round because the reply
    // becomes a box only on the idle tick.
    for (int i = 0; i < 3000 && platform->MessageBoxes().size() < count; ++i) {
      idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(platform->MessageBoxes().size(), count) << "no box after 15 s";
  }
  // Kept as a member so the server lives past serve() and answers while the test waits.
  std::unique_ptr<settings_test::LoopbackServer> server;
};

TEST_F(OnlineCheckTest, AnUpToDateReleaseIsSaid) {
  // A reply equal to the current release number counts as up to date.
  serve(settings_test::LoopbackServer::ok(std::to_string(halvora::kReleaseNumber)));
  command({22, 0});
  // The check runs off the main thread, so no box can exist right after the click.
  EXPECT_TRUE(boxes().empty()) << "nothing shows before the reply";
  waitForBoxes(1);
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{"Your version is up to date.", "Check Online for Update"}}));
}

TEST_F(OnlineCheckTest, ANewerReleaseOpensTheDownloadPageUnlessAnsweredNo) {
  for (Answer a : {Answer::No, Answer::Yes}) {
    platform->ClearRecords();
    // A new server each round, answering one release ahead.
    serve(settings_test::LoopbackServer::ok(std::to_string(halvora::kReleaseNumber + 1)));
    command({22, 0});
    waitForBoxes(1);
    EXPECT_EQ(platform->MessageBoxes()[0].type, EMsgBoxType::YesNo);
    EXPECT_EQ(platform->MessageBoxes()[0].caption, "New Version of Halvora Detected");
    // The box text carries the next version built by nextPatch().
    EXPECT_NE(platform->MessageBoxes()[0].text.find("\tNew version: \t" + nextPatch() + "\n"),
              std::string::npos);
    // URLs are counted before answering, so only the answer's effect is measured.
    const size_t opened = platform->OpenedURLs().size();
    answerBoxes({a});
    // The answer is queued before answer() so that the pending box takes it.
    answer();
    if (a == Answer::No) {
      EXPECT_EQ(platform->OpenedURLs().size(), opened) << "the browser stays closed";
    } else {
      ASSERT_EQ(platform->OpenedURLs().size(), opened + 1);
      EXPECT_EQ(platform->OpenedURLs().back(), editor().versionService().downloadPage);
    }
  }
}

TEST_F(OnlineCheckTest, ABrokenReplyShowsTheVerdictThenTheError) {
  serve(settings_test::LoopbackServer::broken(std::to_string(halvora::kReleaseNumber)));
  command({22, 0});
  waitForBoxes(1);
  answer();
  // The error box appears only after the first box is answered, never before.
  ASSERT_EQ(platform->MessageBoxes().size(), 2u) << "the error follows the first answer";
  EXPECT_EQ(boxes()[1].first, "An error occurred while contacting " + server->host() + ".");
}

TEST_F(OnlineCheckTest, ASecondRequestWhileOneRunsIsIgnored) {
  // A server that never answers keeps the first check busy for its 400 ms timeout.
  serve("", true);
  command({22, 0});
  EXPECT_TRUE(editor().versionCheckBusy());
  // This second request is dropped while busy, and the server later shows one request line.
  command({22, 0});
  idle();
  // The host's main thread is never held: the menu keeps working meanwhile.
  command({19, 4});
  EXPECT_EQ(ui->WindowWidth(), 1976);
  waitForBoxes(1);
  EXPECT_EQ(platform->MessageBoxes().size(), 1u);
  EXPECT_EQ(server->requestLines().size(), 1u);
}

TEST_F(OnlineCheckTest, AReplyArrivingAfterTheWindowClosedShowsNothing) {
  serve(settings_test::LoopbackServer::ok(std::to_string(halvora::kReleaseNumber + 1)));
  command({22, 0});
  close();
  // Waits up to about 15 s for the check to finish after the editor is closed.
  for (int i = 0; i < 3000 && editor().versionCheckBusy(); ++i) {
    idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(editor().versionCheckBusy());
  // Reopening and ticking once shows nothing, so the reply was dropped rather than kept for the
  // next opening.
  open();
  idle();
  EXPECT_TRUE(platform->MessageBoxes().empty());
}

// --- Helpers ---------------------------------------------------------------------------------

TEST(FileNames, TheFolderPartOfAPath) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/home/me/sounds/pad.fxp", "/home/me/sounds"},
      {"C:\\Sounds\\pad.fxp", "C:\\Sounds"},
      {"/pad.fxp", ""},
      {"pad.fxp", ""},
      {"", ""},
      {"/a/b/", "/a/b"},
  };
  // The folder is everything before the last / or \. A file at the root or with no folder gives
  // "", and a trailing separator just loses that separator.
  for (const Case& c : cases) EXPECT_EQ(editor::makeNewFilePath(c.path), c.folder) << c.path;
}

TEST(FileNames, IllegalCharactersBecomeUnderscores) {
  struct Case {
    const char* name;
    const char* replaced;
  } cases[] = {
      {"A/B:C", "A_B_C"},
      {"\"*/:<>?\\|", "_________"},
      {"Plain Name 7", "Plain Name 7"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.name;
    // Edits the string in place. Each of the nine characters becomes one underscore, other text is
    // untouched, and an empty name stays empty.
    editor::replaceIllegalFileChar(text);
    EXPECT_EQ(text, c.replaced);
  }
}

} // namespace
} // namespace editor_test
