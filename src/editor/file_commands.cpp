/*
 * Carries out the editor's File menu. runCommand seeds the remembered dialog folders once per
 * process, from the settings' program folder and the home folder, then dispatches on the command
 * number. Most commands are asynchronous: they open a file dialog or a Yes/No box, and the work
 * runs in its callback. Those callbacks hold references to the graphics, editor and instrument,
 * which must still exist when the answer comes. Loads go through loadAsOneEdit, so a replaced
 * sound is one undo step. Every file command remembers the chosen file's folder, and every failure
 * is reported in an OK box.
 */
#include "editor/file_commands.h"

#include <functional>
#include <optional>

#include "core/halvora.h"
#include "editor/halvora.editor.h"
#include "framework/bounded_string.h"
#include "graphics/Graphics.h"
#include "platform/paths.h"

namespace editor {

using namespace qm::gfx;

namespace {

constexpr const char* kCannotLoad = "Cannot load file!";
constexpr const char* kCannotSave = "Cannot save file!";
constexpr const char* kErrorCaption = "Error";
constexpr const char* kProgramExtension = "fxp";
constexpr const char* kBankExtension = "fxb";
constexpr const char* kBankFileName = "Halvora";
// The save dialog picks a folder here: the name and extension are ignored.
constexpr const char* kIgnoredFileName = "[file name is ignored]";
// A single space passed as the extension when the save dialog is used to pick a folder.
constexpr const char* kAnyExtension = " ";

// filled records whether runCommand has seeded the folders; resetDialogFolders clears it, so the
// next command seeds them again.
struct FolderState {
  DialogFolders folders;
  bool filled = false;
};

// Function-local static: built on first use and shared by every editor in the process.
FolderState& folderState() {
  static FolderState state;
  return state;
}

// The path fills the format's %s, within at most kMaxMessageLength characters.
std::string message(const char* format, const std::string& path) {
  qm::BoundedString text;
  text.SetFormatted(static_cast<int>(kMaxMessageLength), format, path.c_str());
  return text.Str();
}

void tell(Graphics& g, const std::string& text, const char* caption) {
  g.ShowMessageBox(text.c_str(), caption, EMsgBoxType::OK);
}

// Runs then after a Yes/No box: unless the answer is No, or only on Yes.
enum class Consent { UnlessNo, OnlyYes };
// UnlessNo runs then on any answer but No; OnlyYes needs an explicit Yes. The configuration
// commands use OnlyYes, the program and bank commands UnlessNo.
void confirm(Graphics& g, const std::string& text, const char* caption, Consent consent,
             std::function<void()> then) {
  g.ShowMessageBox(text.c_str(), caption, EMsgBoxType::YesNo,
                   [consent, then = std::move(then)](EMsgBoxResult answer) {
                     const bool go = consent == Consent::OnlyYes ? answer == EMsgBoxResult::Yes
                                                                 : answer != EMsgBoxResult::No;
                     if (go) then();
                   });
}

// Runs then with the chosen path; a cancelled dialog ends the command.
void chooseFile(Graphics& g, EFileAction action, const std::string& folder,
                const std::string& fileName, const char* ext,
                std::function<void(const std::string& path)> then) {
  // The second callback argument is unused; an empty path means the dialog was cancelled, and
  // nothing runs.
  g.PromptForFile(action, folder.c_str(), fileName.c_str(), ext,
                  [then = std::move(then)](const std::string& path, const std::string&) {
                    if (!path.empty()) then(path);
                  });
}

// A program or bank file was chosen: the next dialog starts beside it, even
// when the file turns out unusable.
void rememberFolderOf(const std::string& path) {
  // The folder part of the path; a bare file name with no separator leaves an empty folder, and
  // the folder chooser then starts in the home folder.
  dialogFolders().programFolder = makeNewFilePath(path);
}

// selector picks what ConfigFile writes; only the save-everything command passes a draw scale.
void saveConfiguration(Graphics& g, Halvora& plug, int selector,
                       std::optional<float> drawScale = std::nullopt) {
  if (!plug.configFile().saveConfig(selector, drawScale)) tell(g, kCannotSave, kErrorCaption);
}

// A file's sound replacing the player's: one step to undo, and for the host
// one group of gestures with every value, as any change of many values from
// the editor. False, and nothing told, when the file could not be loaded.
bool loadAsOneEdit(HalvoraEditor& editor, const std::function<bool()>& load) {
  // DirtyParametersFromUI runs only after a successful load, so a failed load passes no values to
  // the host. The result comes back out through the captured flag.
  bool loaded = false;
  editor.asOneEdit([&] {
    loaded = load();
    if (loaded) editor.instrument().DirtyParametersFromUI();
  });
  return loaded;
}

void loadProgramFile(Graphics& g, HalvoraEditor& editor) {
  // The folder is read when the command starts, before the dialog opens.
  const std::string folder = dialogFolders().programFolder;
  chooseFile(
      g, EFileAction::Open, folder, "", kProgramExtension, [&g, &editor](const std::string& path) {
        const bool loaded =
            loadAsOneEdit(editor, [&] { return editor.instrument().LoadPresetFromFXP(path); });
        rememberFolderOf(path);
        if (!loaded) tell(g, kCannotLoad, kErrorCaption);
      });
}

void saveProgramFile(Graphics& g, Halvora& plug) {
  // Proposes the current program's name, with characters illegal in file names replaced and cut to
  // kMaxProposedNameLength.
  std::string name = plug.GetPresetName(plug.GetCurrentPresetIdx());
  replaceIllegalFileChar(name);
  name.resize(std::min(name.size(), kMaxProposedNameLength));
  chooseFile(g, EFileAction::Save, dialogFolders().programFolder, name, kProgramExtension,
             [&g, &plug](const std::string& path) {
               // ModifyCurrentPreset runs before the file is written. The folder is remembered
               // whether or not the save succeeds.
               plug.ModifyCurrentPreset();
               const bool saved = plug.SavePresetAsFXP(path);
               rememberFolderOf(path);
               if (!saved) tell(g, kCannotSave, kErrorCaption);
             });
}

void loadBankFile(Graphics& g, HalvoraEditor& editor) {
  chooseFile(g, EFileAction::Open, dialogFolders().programFolder, "", kBankExtension,
             [&g, &editor](const std::string& path) {
               const bool loaded =
                   loadAsOneEdit(editor, [&] { return editor.instrument().LoadBankFromFXB(path); });
               rememberFolderOf(path);
               if (!loaded) tell(g, kCannotLoad, kErrorCaption);
             });
}

void saveBankFile(Graphics& g, Halvora& plug) {
  chooseFile(g, EFileAction::Save, dialogFolders().programFolder, kBankFileName, kBankExtension,
             [&g, &plug](const std::string& path) {
               plug.ModifyCurrentPreset();
               const bool saved = plug.SaveBankAsFXB(path);
               rememberFolderOf(path);
               if (!saved) tell(g, kCannotSave, kErrorCaption);
             });
}

// The chosen bank's folder is remembered like every other file command's.
void selectStartupBank(Graphics& g, Halvora& plug) {
  chooseFile(g, EFileAction::Open, dialogFolders().programFolder, "", kBankExtension,
             [&g, &plug](const std::string& path) {
               // Only the bank's path is stored in the configuration; a failure to store it is
               // reported as a failed save.
               const bool stored = plug.configFile().setStartupFxb(path);
               rememberFolderOf(path);
               if (!stored) tell(g, kCannotSave, kErrorCaption);
             });
}

void loadStartupBank(Graphics& g, HalvoraEditor& editor) {
  // Copied and captured by value, so the reload uses the path the box showed.
  const std::string bank = editor.instrument().settings().startupBankPath;
  confirm(g,
          message("The Startup Bank is:\n%s\n\nDo you really want to reload all programs?", bank),
          "Load Startup Bank", Consent::UnlessNo, [&g, &editor, bank] {
            if (!loadAsOneEdit(editor, [&] { return editor.instrument().LoadBankFromFXB(bank); }))
              tell(g, kCannotLoad, kErrorCaption);
          });
}

void unselectStartupBank(Graphics& g, Halvora& plug) {
  confirm(g,
          message("The Startup Bank is:\n%s\n\nDo you really want to unselect it?",
                  plug.settings().startupBankPath),
          "Unselect Startup Bank", Consent::UnlessNo, [&g, &plug] {
            // Clearing the startup bank is a configuration write, so failure reads "Cannot save".
            if (!plug.configFile().unsetStartupFxb()) tell(g, kCannotSave, kErrorCaption);
          });
}

void chooseProgramFolder(Graphics& g, Halvora& plug) {
  const DialogFolders& folders = dialogFolders();
  // Starts in the remembered program folder, or in the home folder when none is remembered.
  const std::string start =
      folders.programFolder.empty() ? folders.startupFolder : folders.programFolder;
  // The save dialog picks a folder: whatever file name comes back, rememberFolderOf keeps only its
  // folder, and that folder is then stored as the default program path.
  chooseFile(g, EFileAction::Save, start, kIgnoredFileName, kAnyExtension,
             [&g, &plug](const std::string& path) {
               rememberFolderOf(path);
               if (!plug.configFile().storeProgramPath(dialogFolders().programFolder)) {
                 tell(g, kCannotSave, kErrorCaption);
               }
             });
}

void reloadConfiguration(Graphics& g, HalvoraEditor& editor) {
  Halvora& plug = editor.instrument();
  confirm(g,
          message("The INI configuration file is:\n%s\n\nDo you really want to reload it?",
                  plug.configFile().path()),
          "Reload Configuration", Consent::OnlyYes, [&g, &editor] {
            Halvora& plug = editor.instrument();
            // A missing INI file leaves the window size unchanged; after a successful load the
            // window follows the loaded GUI scale.
            if (!plug.loadConfig()) {
              tell(g, "The INI file does not exist.", "Problem with INI File");
              return;
            }
            editor.resizeToScale(plug.settings().guiScale);
          });
}

void saveWholeConfiguration(Graphics& g, Halvora& plug) {
  confirm(g,
          message("The INI configuration file is:\n%s\n\nDo you really want to overwrite it?",
                  plug.configFile().path()),
          "Save Configuration", Consent::OnlyYes,
          [&g, &plug] { saveConfiguration(g, plug, ConfigFile::kSaveAll, g.GetDrawScale()); });
}

// Flips the shared setting, then writes only that setting, chosen by selector.
void toggle(Graphics& g, Halvora& plug, std::atomic<bool>& setting, int selector) {
  setting.store(!setting.load());
  saveConfiguration(g, plug, selector);
}

} // namespace

// The folders shared by all dialogs; before the first command seeds them they are empty.
DialogFolders& dialogFolders() {
  return folderState().folders;
}

void resetDialogFolders() {
  folderState() = FolderState();
}

// Everything before the last '/' or '\', so "/a/b/x.fxp" gives "/a/b" and "C:\x.fxb" gives "C:".
// With no separator the result is empty.
std::string makeNewFilePath(std::string_view source) {
  const size_t separator = source.find_last_of("/\\");
  if (separator == std::string_view::npos) return {};
  return std::string(source.substr(0, separator));
}

// Each character a file name cannot hold becomes '_', so "A/B: C?" becomes "A_B_ C_". The length
// never changes.
void replaceIllegalFileChar(std::string& text) {
  for (char& c : text) {
    switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      c = '_';
      break;
    default:
      break;
    }
  }
}

void runCommand(HalvoraEditor& editor, IControl& control, int command) {
  Graphics* ui = control.GetUI();
  // A control not attached to a UI has nowhere to show dialogs, so the command is dropped.
  if (!ui) return;
  Graphics& g = *ui;
  Halvora& plug = editor.instrument();
  FolderState& folders = folderState();
  // Seeded once, on the first command; later changes to the settings' program folder do not reach
  // the dialogs.
  if (!folders.filled) {
    folders.folders.programFolder = plug.settings().programFolder;
    folders.folders.startupFolder = platform::homeFolder();
    folders.filled = true;
  }

  switch (command) {
  case File::kCopyProgram:
    // Copying overwrites nothing in the program, so it asks no question.
    plug.copyPreset();
    break;
  case File::kPasteProgram:
    // Paste and initialize run inside asOneEdit, so each is one undo step.
    confirm(g, "Do you really want to overwrite the current program?", "Paste Program",
            Consent::UnlessNo,
            [&editor, &plug] { editor.asOneEdit([&plug] { plug.pastePreset(); }); });
    break;
  case File::kInitProgram:
    confirm(g, "Do you really want to initialize the current program?", "Initialize Program",
            Consent::UnlessNo,
            [&editor, &plug] { editor.asOneEdit([&plug] { plug.initPreset(); }); });
    break;
  case File::kLoadProgram:
    loadProgramFile(g, editor);
    break;
  case File::kSaveProgram:
    saveProgramFile(g, plug);
    break;
  case File::kLoadBank:
    loadBankFile(g, editor);
    break;
  case File::kSaveBank:
    saveBankFile(g, plug);
    break;
  case File::kSelectStartupBank:
    selectStartupBank(g, plug);
    break;
  case File::kLoadStartupBank:
    loadStartupBank(g, editor);
    break;
  case File::kUnselectStartupBank:
    unselectStartupBank(g, plug);
    break;
  case File::kDefaultProgramPath:
    chooseProgramFolder(g, plug);
    break;
  case File::kReloadConfiguration:
    reloadConfiguration(g, editor);
    break;
  case File::kSaveConfiguration:
    saveWholeConfiguration(g, plug);
    break;
  case File::kSaveWindowSize:
    editor.saveWindowSize();
    break;
  case File::kMidiThru:
    toggle(g, plug, plug.configFile().settings.midiThru, ConfigFile::kSaveMidiThru);
    break;
  case File::kIgnoreProgramChange:
    toggle(g, plug, plug.configFile().settings.ignoreProgramChange,
           ConfigFile::kSaveIgnoreProgramChange);
    break;
  case File::kCheckForUpdate:
    editor.checkVersionAgainstWeb();
    break;
  // Unknown command numbers do nothing.
  default:
    break;
  }
}

} // namespace editor
