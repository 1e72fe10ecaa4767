#pragma once
// The openers of every dialog that the frame's menus and the board's commands
// start. The shell is the one place that knows every subsystem, so the
// registrations live here; the frame and the board only ask their registry
// by dialog class name.

class BoardDialogs;
class FrameDialogs;

// Registers the board's openers of the dialogs that exist so far.
void InstallStandardBoardDialogs(BoardDialogs& dialogs);
// Registers the frame's openers of the dialogs that exist so far.
void InstallStandardFrameDialogs(FrameDialogs& dialogs);
// Fills both standard registries once; later calls do nothing.
void InstallStandardDialogs();
