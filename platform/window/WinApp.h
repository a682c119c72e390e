#pragma once
// The application object: its start-up (InitInstance), the event loop, the document templates,
// the shell command of the command line, and the application's own commands.

#include "platform/window/WinTypes.h"
#include "platform/window/WindowMessage.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CDocument;
class CFrameWnd;
class CSingleDocTemplate;

// The string table's application title.
constexpr UINT AFX_IDS_APP_TITLE = 57344;

// What the command line asks the program to do at start.
struct CCommandLineInfo {
    enum ShellCommand { FileNew, FileOpen };
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;  // UTF-8; FileOpen's file
};

class CWinApp {
public:
    // Touches nothing of Qt: the one instance exists before main() builds the QApplication.
    // A null name: the string table's application title (or the executable's name).
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's start-up. Base: TRUE.
    virtual BOOL InitInstance();

    // Runs the program once main() has built the QApplication and read its options: sets the
    // application title, makes SIGTERM, SIGHUP and SIGINT and the end of the desktop session
    // close requests, calls InitInstance() and, when it succeeds with a main window, runs the
    // event loop until the main window is gone. Before it returns, the document templates go
    // (the view, the frame and the document are destroyed). Returns the exit status: 1 when
    // InitInstance() fails, else the event loop's.
    // A signal that arrives while InitInstance() waits in a modal box (a start-up failure's)
    // ends the start-up: the box closes, no other opens, and Run returns 1 without the loop.
    // Later, a signal ends the modal boxes open then (as their OK or Esc would) and requests the
    // close, which runs as any close does.
    // exit() called while Run runs (Qt's X11 plugin calls it when the X server goes away) ends
    // the program without its windows: modal boxes are refused, OnExitDuringRun() runs, and the
    // templates are left to the system, as nothing can be torn down on a display that is gone.
    int Run();

    // See Run: the program's last words when exit() ends it from inside Run. Base: nothing.
    virtual void OnExitDuringRun();

    // The framework's per-user settings live under organisation `key`, application = the
    // application title. The program stores nothing of its own there.
    void SetRegistryKey(const char* key);
    // The most recently used files to keep: 0 keeps no list.
    void LoadStdProfileSettings(UINT maxMru);

    // Takes ownership.
    void AddDocTemplate(CSingleDocTemplate* docTemplate);

    // The positional arguments main()'s own option parsing left (the command line without the
    // options it knows). Without it, ParseCommandLine takes every argument that does not start
    // with '-'.
    void SetCommandLineArguments(const QStringList& positional);
    // The first positional argument names a file to open (FileOpen); none: FileNew.
    void ParseCommandLine(CCommandLineInfo& info);
    // FileNew: OnFileNew(); FileOpen: OpenDocumentFile(file), which reports a file it cannot
    // open. FALSE when that failed or there is no main window afterwards.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // The first template's OpenDocumentFile.
    CDocument* OpenDocumentFile(const char* pathOrNull);

    // The application's command table, the last stop of a menu or accelerator command:
    // ID_FILE_NEW runs OnFileNew, ID_FILE_OPEN OnFileOpen, ID_APP_EXIT OnAppExit. Subclasses
    // add theirs and call this for the rest.
    virtual BOOL OnCmdMsg(UINT id);
    // A new document in the template (OpenDocumentFile(nullptr)).
    void OnFileNew();
    // The "Open" dialog (all files), then OpenDocumentFile of the chosen file.
    void OnFileOpen();
    // A close request to the main window.
    void OnAppExit();
    // The help file (F1, Shift+F1, Help Topics): see OpenHelpFile.
    virtual void OnHelp();
    virtual void OnHelpFinder();
    virtual void OnContextHelp();

    // The end of the desktop session: runs the main window's close sequence at once. TRUE when
    // the program's windows are gone; FALSE when the close was stopped or cannot run now (a
    // close or a modal box is already running).
    BOOL CloseForSessionEnd();

    CFrameWnd* m_pMainWnd = nullptr;
    std::string m_pszAppName;      // the application title (UTF-8)
    std::string m_pszRegistryKey;  // SetRegistryKey's organisation
    std::string m_pszProfileName;  // the application below it
    UINT m_nMaxMRU = 0;

private:
    void OnCloseSignal();
    static void EndAtExit();

    std::vector<std::unique_ptr<CSingleDocTemplate>> m_templates;
    std::optional<QStringList> m_commandLine;
    bool m_bRunning = false;             // inside Run
    bool m_bStarting = false;            // inside Run's InitInstance()
    bool m_bStartupInterrupted = false;  // a close signal came meanwhile
};

// The one application object, or null.
CWinApp* AfxGetApp();
// Its main window, or null.
CFrameWnd* AfxGetMainWnd();
