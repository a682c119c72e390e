#pragma once
// The command ids that the window layer itself handles: the application's new, open and exit
// commands and the frame's help commands.

namespace framework_command {
inline constexpr unsigned kFileNew = 57600;      // ID_FILE_NEW
inline constexpr unsigned kFileOpen = 57601;     // ID_FILE_OPEN
inline constexpr unsigned kAppExit = 57665;      // ID_APP_EXIT
inline constexpr unsigned kHelpFinder = 57667;   // ID_HELP_FINDER
inline constexpr unsigned kContextHelp = 57669;  // ID_CONTEXT_HELP
inline constexpr unsigned kHelp = 57670;         // ID_HELP
inline constexpr unsigned kDefaultHelp = 57671;  // ID_DEFAULT_HELP
}  // namespace framework_command
