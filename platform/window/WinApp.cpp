#include "platform/window/WinApp.h"

#include "platform/window/CloseSignals.h"
#include "platform/window/CommandIds.h"
#include "platform/window/DocTemplate.h"
#include "platform/window/FileDialog.h"
#include "platform/window/FrameWnd.h"
#include "platform/window/Help.h"
#include "platform/window/MessageBox.h"
#include "platform/window/ModalDialog.h"
#include "platform/window/Resources.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSessionManager>

#include <cstdlib>

namespace {

CWinApp*& TheApp() {
    static CWinApp* app = nullptr;
    return app;
}

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName ? appName : "") { TheApp() = this; }

CWinApp::~CWinApp() {
    if (TheApp() == this) TheApp() = nullptr;
}

CWinApp* AfxGetApp() { return TheApp(); }

CFrameWnd* AfxGetMainWnd() { return TheApp() ? TheApp()->m_pMainWnd : nullptr; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    if (m_pszAppName.empty()) {
        m_pszAppName =
            LoadResourceString(AFX_IDS_APP_TITLE)
                .value_or(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
    }
    SetAppTitle(m_pszAppName);
    // The program ends when its main window is gone, not when the last window closes (the
    // close hook's boxes show after the main window has hidden).
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const CloseSignals closeSignals([this](int) { OnCloseSignal(); });
    const QMetaObject::Connection session = QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, qApp,
        [this](QSessionManager& manager) {
            const bool mayAsk = manager.allowsInteraction();
            if (!CloseForSessionEnd()) manager.cancel();
            if (mayAsk) manager.release();
        },
        Qt::DirectConnection);

    // Once per process: an exit() from inside Run ends through EndAtExit.
    static const bool exitHooked = std::atexit(EndAtExit) == 0;
    (void)exitHooked;
    m_bRunning = true;
    m_bStartupInterrupted = false;
    m_bStarting = true;
    const BOOL started = InitInstance();
    m_bStarting = false;
    RefuseModalDialogs(false);

    int status = 1;
    if (started && !m_bStartupInterrupted) status = m_pMainWnd ? QApplication::exec() : 0;

    // The view's teardown runs here, while the program's services are still up.
    m_templates.clear();
    m_bRunning = false;
    QObject::disconnect(session);
    return status;
}

void CWinApp::OnExitDuringRun() {}

void CWinApp::OnCloseSignal() {
    // Before the loop runs, the only wait is a start-up failure's box: nothing of a study exists
    // yet, so the start-up ends at once instead of waiting for the box to be dismissed.
    if (m_bStarting) {
        m_bStartupInterrupted = true;
        RefuseModalDialogs(true);
        return;
    }
    // A box open mid-study (a failure's) would hold the close until somebody answers it: it
    // ends as its OK would, and the close runs as any close does.
    EndModalDialogs();
    if (m_pMainWnd) m_pMainWnd->PostCloseRequest();
}

void CWinApp::EndAtExit() {
    CWinApp* app = TheApp();
    if (!app || !app->m_bRunning) return;
    app->m_bRunning = false;
    RefuseModalDialogs(true);
    app->OnExitDuringRun();
    // The windows stay as they are: their teardown would talk to a display that is gone, and
    // the view's would report the device it can no longer release in a box.
    for (std::unique_ptr<CSingleDocTemplate>& docTemplate : app->m_templates) (void)docTemplate.release();
    app->m_templates.clear();
}

void CWinApp::SetRegistryKey(const char* key) {
    m_pszRegistryKey = key ? key : "";
    m_pszProfileName = m_pszAppName;
}

void CWinApp::LoadStdProfileSettings(UINT maxMru) { m_nMaxMRU = maxMru; }

void CWinApp::AddDocTemplate(CSingleDocTemplate* docTemplate) {
    if (docTemplate) m_templates.emplace_back(docTemplate);
}

void CWinApp::SetCommandLineArguments(const QStringList& positional) { m_commandLine = positional; }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    QStringList positional;
    if (m_commandLine) {
        positional = *m_commandLine;
    } else {
        const QStringList arguments = QCoreApplication::arguments();
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].startsWith(QLatin1Char('-'))) positional << arguments[i];
        }
    }
    if (positional.isEmpty()) return;
    info.m_nShellCommand = CCommandLineInfo::FileOpen;
    info.m_strFileName = positional.first().toStdString();
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen) {
        if (!OpenDocumentFile(info.m_strFileName.c_str())) return FALSE;
    } else {
        OnFileNew();
    }
    return m_pMainWnd ? TRUE : FALSE;
}

CDocument* CWinApp::OpenDocumentFile(const char* pathOrNull) {
    return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(pathOrNull);
}

BOOL CWinApp::OnCmdMsg(UINT id) {
    using namespace framework_command;
    switch (id) {
        case kFileNew: OnFileNew(); return TRUE;
        case kFileOpen: OnFileOpen(); return TRUE;
        case kAppExit: OnAppExit(); return TRUE;
        default: return FALSE;
    }
}

void CWinApp::OnFileNew() { OpenDocumentFile(nullptr); }

void CWinApp::OnFileOpen() {
    QWidget* owner = m_pMainWnd ? m_pMainWnd->Widget() : nullptr;
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "All Files (*.*)|*||", owner);
    if (dialog.DoModal() != IDOK) return;
    OpenDocumentFile(dialog.GetPathName().c_str());
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd) m_pMainWnd->PostCloseRequest();
}

void CWinApp::OnHelp() { OpenHelpFile(m_pMainWnd); }

void CWinApp::OnHelpFinder() { OpenHelpFile(m_pMainWnd); }

void CWinApp::OnContextHelp() { OpenHelpFile(m_pMainWnd); }

BOOL CWinApp::CloseForSessionEnd() {
    const QPointer<CFrameWnd> frame = m_pMainWnd;
    if (!frame) return TRUE;
    if (frame->IsClosing() || QApplication::activeModalWidget()) return FALSE;
    frame->SendMessage(WM_CLOSE);
    return !frame || !frame->Widget() ? TRUE : FALSE;
}
