// The single-document template: one document, frame and view, made once and re-initialised for
// a new or an opened document; the command line's shell command.

#include "platform/window/Resources.h"
#include "tests/platform_window/ShellFixture.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Events = std::vector<std::string>;

// No "save?" appears here, unlike on later opens: there is no earlier document to ask. A second
// "init" would mean that the view got its initial update twice.
TEST_F(ShellTest, FirstOpenMakesTheTrioHiddenAndUpdatesTheViewOnce) {
    CDocument* document = docTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(log.events, (Events{"new", "init"}));
    EXPECT_EQ(document, Doc());
    EXPECT_EQ(app.m_pMainWnd, Frame());
    EXPECT_EQ(AfxGetMainWnd(), Frame());
    EXPECT_FALSE(Frame()->IsWindowVisible()) << "InitInstance shows it";
    EXPECT_EQ(Frame()->GetActiveView(), View());
    EXPECT_EQ(View()->GetDocument(), document);
    EXPECT_EQ(View()->GetParentFrame(), Frame());
    // GetNextView returns the view at the position and moves the position on. Reaching 0 after one
    // step shows that the document has exactly one view.
    CDocument::POSITION position = document->GetFirstViewPosition();
    EXPECT_EQ(document->GetNextView(position), View());
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(document->GetDocTemplate(), docTemplate);

    // The frame is resource 128's: title, menu, accelerators, icon.
    EXPECT_EQ(Frame()->GetTitle(), "Sonivex");
    EXPECT_EQ(document->GetTitle(), "Untitled");
    // The caption is the frame's title, " - " and the document's title, so a change of document
    // title has to reach the frame as well.
    EXPECT_EQ(Frame()->GetWindowText(), "Sonivex - Untitled");
    EXPECT_NE(Frame()->MenuBar(), nullptr);
    EXPECT_EQ(Frame()->GetAccelerators().size(), 32u);
    EXPECT_FALSE(Frame()->MainWindow()->windowIcon().isNull());
}

TEST_F(ShellTest, LaterOpensAskFirstAndReuseTheSameDocumentAndView) {
    Start();
    CDocument* document = Doc();
    CFormView* view = View();
    CFrameWnd* frame = Frame();

    // The same pointers must come back, since the application and the frame hold on to them. The
    // window was shown by Start() and stays visible through the re-initialisation.
    EXPECT_EQ(docTemplate->OpenDocumentFile(nullptr), document);
    EXPECT_EQ(log.events, (Events{"save?", "new", "init"}));
    EXPECT_EQ(View(), view);
    EXPECT_EQ(Frame(), frame);
    EXPECT_TRUE(Frame()->IsWindowVisible());

    log.events.clear();
    // A refusal has to come before anything is changed: the call returns null, neither "new" nor
    // "init" follows, and the old view stays in place.
    Doc()->saveModified = FALSE;
    EXPECT_EQ(docTemplate->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(log.events, Events{"save?"}) << "a FALSE SaveModified stops it";
    EXPECT_EQ(View(), view);
}

TEST_F(ShellTest, AnOpenedFileGivesItsNameToTheCaption) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Протокол 1.xls"));
    QFile file(path);
    // The file is created empty; for the open to succeed it only has to exist as a regular file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    Start();
    EXPECT_EQ(docTemplate->OpenDocumentFile(path.toUtf8().constData()), Doc());
    EXPECT_EQ(log.events, (Events{"save?", "open", "init"}));
    // The title is the last part of the path, extension included, while GetPathName keeps the full
    // path.
    EXPECT_EQ(Doc()->GetTitle(), "Протокол 1.xls");
    EXPECT_EQ(Doc()->GetPathName(), path.toStdString());
    EXPECT_EQ(Frame()->GetWindowText(), "Sonivex - Протокол 1.xls");

    // A new document after an opened one must drop both the title and the path. A path left over
    // would tie the untitled document to the earlier file.
    EXPECT_EQ(docTemplate->OpenDocumentFile(nullptr), Doc());
    EXPECT_EQ(Frame()->GetWindowText(), "Sonivex - Untitled");
    EXPECT_EQ(Doc()->GetPathName(), "");
}

// Should anything block opening the FIFO for reading, this lets it go on after a while by opening
// the other end, and says so.
class FifoWriterOnDemand {
public:
    // The thread sleeps until Finish() wakes it or three seconds pass. Woken in time, it leaves
    // without touching the FIFO; otherwise it opens the write end, which frees a reader stuck in
    // open() so that the test fails with a message instead of hanging.
    explicit FifoWriterOnDemand(const std::string& path)
        : m_thread([this, path] {
              std::unique_lock lock(m_mutex);
              // The predicate also covers a Finish() that ran before the thread got this far: the
              // flag is already set and the wait returns at once.
              if (m_wake.wait_for(lock, std::chrono::seconds(3), [this] { return m_finished; })) return;
              // With O_NONBLOCK, opening a FIFO for writing fails when no reader has it open or is
              // waiting to. A valid descriptor therefore proves that there was a reader, and the
              // thread itself cannot block here.
              const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                  m_releasedAReader = true;
                  close(fd);
              }
          }) {}
    // Joins the thread even when a failed ASSERT leaves the test early; destroying a std::thread
    // that is still joinable ends the program.
    ~FifoWriterOnDemand() { Finish(); }

    // True when a reader was waiting in its open.
    bool Finish() {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // check of it and its going to sleep, which would lose the wake-up and cost the full
            // three seconds.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        // Read without the lock because the join has already ended the only thread that writes it.
        // A second call, as from the destructor, skips the join and gives the same answer.
        return m_releasedAReader;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_releasedAReader = false;
    // Declared last on purpose of order: members are initialised in declaration order, and the
    // thread uses the mutex, the condition variable and both flags as soon as it starts.
    std::thread m_thread;
};

// Nothing is read from the document's file, and only a regular file is taken: a FIFO would hold
// the start until someone writes into it.
TEST_F(ShellTest, ACommandLineFileThatIsMissingOrNoRegularFileIsReportedAndLeavesNoWindow) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("папка")).toStdString();
    const std::string fifo = dir.filePath(QStringLiteral("канал.doc")).toStdString();
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("нет.xls")).toStdString(), "No such file or directory"},
        {folder, "Is a directory"},
        {fifo, "Not a regular file"},
    };
    // The cases share one application object, so each failed start must leave it without frame and
    // main window for the next one to begin from the same state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log.events.clear();
        app.SetCommandLineArguments({QString::fromStdString(c.path)});
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
        EXPECT_EQ(info.m_strFileName, c.path);

        // Both helpers have to exist before ProcessShellCommand: the message box appears inside
        // that call, and a blocking open would be stuck inside it too.
        ModalBoxWatcher watcher;
        FifoWriterOnDemand writer(fifo);
        EXPECT_FALSE(app.ProcessShellCommand(info));
        EXPECT_FALSE(writer.Finish()) << "the open waited for a writer";
        ASSERT_EQ(watcher.Boxes().size(), 1u);
        const std::string text = watcher.Boxes()[0].text.toStdString();
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(watcher.Boxes()[0].caption, QStringLiteral("Sonivex"));
        // The document is asked to open and fails, and the view made for it is destroyed again. No
        // "init" in between means the view never worked on a document that was not loaded.
        EXPECT_EQ(log.events, (Events{"open", "~view"})) << "the view never had its initial update";
        EXPECT_EQ(Frame(), nullptr);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }
}

TEST_F(ShellTest, NoArgumentMeansANewDocument) {
    // An empty argument list selects FileNew, which ends in the same two events as a direct first
    // open with a null path.
    app.SetCommandLineArguments({});
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
    EXPECT_TRUE(app.ProcessShellCommand(info));
    EXPECT_EQ(log.events, (Events{"new", "init"}));
    EXPECT_EQ(Frame()->GetWindowText(), "Sonivex - Untitled");
}

TEST(DocumentString, FieldsOfResource128AndTheApplicationTitle) {
    GuiApp();
    // The three null classes suffice because only the strings are read; no document, frame or view
    // is made from this template.
    const CSingleDocTemplate docTemplate(128, nullptr, nullptr, nullptr);
    const struct {
        CDocTemplate::DocStringIndex index;
        const char* value;
    } fields[] = {
        {CDocTemplate::windowTitle, "Sonivex"},
        {CDocTemplate::docName, ""},
        {CDocTemplate::fileNewName, "Sonivex"},
        {CDocTemplate::filterName, ""},
        {CDocTemplate::filterExt, ""},
        {CDocTemplate::regFileTypeId, "Sonivex.Document"},
        {CDocTemplate::regFileTypeName, "Sonivex.Document"},
    };
    for (const auto& field : fields) {
        // The "?" shows that the call wrote the value: an empty field such as docName must return
        // true and replace it with "", not leave it alone.
        std::string value = "?";
        EXPECT_TRUE(docTemplate.GetDocString(value, field.index)) << field.index;
        EXPECT_EQ(value, field.value) << field.index;
    }
    // The docName field is empty, so the default title does not come from it.
    EXPECT_EQ(docTemplate.GetDefaultTitle(), "Untitled");
    EXPECT_EQ(LoadResourceString(AFX_IDS_APP_TITLE), std::optional<std::string>("Sonivex"));
    // An id without a string gives nullopt, which callers can tell from a string that is present
    // but empty.
    EXPECT_EQ(LoadResourceString(4242), std::nullopt);
}

}  // namespace
