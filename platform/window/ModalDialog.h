#pragma once
// The one place every modal window of the program runs: message boxes, file dialogs and the
// dialogs built from templates.

class QDialog;

// Runs `dialog` modally and returns its result. Once it has closed, the window that owned it
// (or, without an owner, the window active when it opened) is made active again if it is still
// shown: a window manager does so, but offscreen or under an X server without one nobody does,
// and the participant's keys would reach no window.
// While modal dialogs are refused (below), the dialog is rejected, as Esc would, without showing.
int RunModal(QDialog& dialog);

// From `refuse` true on, every modal dialog open is rejected and each new one is rejected before
// it shows: the program is ending and nobody is there to answer. False lets them show again.
void RefuseModalDialogs(bool refuse);

// Every modal dialog open now is rejected, as Esc would (a box with only OK returns as OK does);
// later ones show as usual.
void EndModalDialogs();
