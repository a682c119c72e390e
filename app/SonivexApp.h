#pragma once
// The application object: its start-up builds the document, the main frame and the study's view.

#include "platform/window/WinApp.h"

class CSonivexApp : public CWinApp {
public:
    BOOL InitInstance() override;
    BOOL OnCmdMsg(UINT id) override;
    // The window system ended the program (its display went away): the sound output stops and
    // the recording is closed, complete.
    void OnExitDuringRun() override;

private:
    void OnAppAbout();
};
