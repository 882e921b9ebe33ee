// The commands of the option menu: program and bank operations, program and
// bank files, the startup bank, the configuration file, the window size and
// the online check. runCommand carries one out: it asks for confirmation,
// shows the file dialogs and reports failures in message boxes.
//
// The window system answers boxes and dialogs later, on the main thread; the
// rest of a command runs in that answer. An answer never comes once the
// editor has closed, so a command abandoned that way simply does nothing.
#pragma once

#include <string>
#include <string_view>

#include "graphics/IControl.h"

namespace editor {

class HalvoraEditor;

// The option menu's positions are the commands' numbers.
namespace File {
enum Command : int {
  kCopyProgram = 0,
  kPasteProgram = 1,
  kInitProgram = 2,
  kLoadProgram = 4,
  kSaveProgram = 5,
  kLoadBank = 6,
  kSaveBank = 7,
  kSelectStartupBank = 9,
  kLoadStartupBank = 10,
  kUnselectStartupBank = 11,
  kDefaultProgramPath = 13,
  kShowVoiceSchedule = 14,
  kReloadConfiguration = 16,
  kSaveConfiguration = 17,
  kSaveWindowSize = 20,
  kMidiThru = 23,
  kIgnoreProgramChange = 24,
  kCheckForUpdate = 25,
  kVisitWebSite = 26,
};
} // namespace File

// Messages are cut to this many characters.
inline constexpr size_t kMaxMessageLength = 1024;
// A proposed program file name uses at most this many characters of the name.
inline constexpr size_t kMaxProposedNameLength = 63;

// Carries out one command for the editor; control's graphics context shows
// the boxes and dialogs. Codes that are not commands do nothing.
void runCommand(HalvoraEditor& editor, qm::gfx::IControl& control, int command);

// The folder part of a path (before its last slash or backslash, without
// it); empty when there is none.
std::string makeNewFilePath(std::string_view source);
// Replaces each of " * / : < > ? \ | by "_", in place.
void replaceIllegalFileChar(std::string& text);

// The two folders the file dialogs remember, shared by every editor of the
// process and filled on the first command: where program and bank files
// were last loaded or saved (first the configuration's program folder), and
// the user's home folder.
struct DialogFolders {
  std::string programFolder;
  std::string startupFolder;
};
DialogFolders& dialogFolders();
// Forgets them (tests only).
void resetDialogFolders();

} // namespace editor
