#include "app/SonivexApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/SessionPushing.h"
#include "app/SessionStartup.h"
#include "app/SonivexDoc.h"
#include "platform/wave/AudioOptions.h"
#include "platform/window/DocTemplate.h"
#include "platform/window/FrameWnd.h"
#include "record/StudyEnvironment.h"
#include "study/ControlIds.h"
#include "study/SonivexView.h"
#include "study/StudySession.h"
#include "store/SessionPusher.h"
#include "store/SessionRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr UINT IDR_MAINFRAME = 128;
}

BOOL CSonivexApp::InitInstance() {
    // The trackbars need no registration here: the toolkit's own sliders serve.
    CWinApp::InitInstance();
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(0);

    auto* docTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME, [] { return std::make_unique<CSonivexDoc>(); }, [] { return std::make_unique<CMainFrame>(); },
        [] { return std::make_unique<CSonivexView>(); });
    AddDocTemplate(docTemplate);

    // Said and asked before the window opens; a close signal meanwhile ends the start-up.
    if (!AskAboutStoredSession(TheStudySession().recorder, m_resumeMaxAgeMs, TheStudySession().participant))
        return FALSE;

    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    if (!ProcessShellCommand(commandLine)) return FALSE;
    // A start-up failure has been reported to the participant; nothing further runs.
    if (TheStudyEnvironment().startupFailed) return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOW);
    MarkStartupMoment("window shown");
    return TRUE;
}

BOOL CSonivexApp::OnCmdMsg(UINT id) {
    if (id == ID_APP_ABOUT) {
        OnAppAbout();
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id);
}

void CSonivexApp::OnExitDuringRun() {
    std::fputs("sonivex: the window system ended the program (is the display gone?)\n", stderr);
    ShutdownAudio();
    // The study stays open in the store, to be offered at the next start; what is queued goes in.
    if (SessionRecorder* recorder = TheStudySession().recorder) recorder->Flush();
    // The exit goes on to static teardown, which a round still talking to the server must not see.
    if (SessionPusher* pusher = TheStudySession().pusher; pusher != nullptr && !FinishPushing(*pusher)) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void CSonivexApp::OnAppAbout() {
    CAboutDlg about;
    (void)about.DoModal();
}
