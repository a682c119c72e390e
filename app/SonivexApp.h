#pragma once
// The application object: its start-up builds the document, the main frame and the study's view.

#include "platform/window/WinApp.h"

#include <cstdint>
#include <optional>

class CSonivexApp : public CWinApp {
public:
    BOOL InitInstance() override;
    // Before the first study, an unfinished session started within maxAgeMs is offered for
    // continuing; none: never (--no-resume, --resume). None until set.
    void OfferUnfinishedSessions(std::optional<int64_t> maxAgeMs) { m_resumeMaxAgeMs = maxAgeMs; }
    BOOL OnCmdMsg(UINT id) override;
    // The window system ended the program (its display went away): the sound output stops and
    // the recording is closed, complete.
    void OnExitDuringRun() override;

private:
    void OnAppAbout();

    std::optional<int64_t> m_resumeMaxAgeMs;
};
