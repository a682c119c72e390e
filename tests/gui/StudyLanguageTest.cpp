// The participant's screen in one language: a whole study in English shows no Cyrillic and
// saves the same Russian protocol; in Russian, Qt's own dialogs speak Russian too.
#include "tests/gui/StudyFixture.h"

#include "app/AboutDlg.h"
#include "app/SonivexApp.h"
#include "app/StudyLanguage.h"
#include "platform/window/WinApp.h"
#include "protocol/ProtocolText.h"
#include "store/SessionRecorder.h"
#include "store/StoreMessages.h"
#include "study/StudySession.h"
#include "study/SoundPath.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs the program in Russian and in English and checks the language of what the participant sees,
// by collecting the texts of visible widgets and looking for Cyrillic letters. StartProgram
// installs the language before the application builds its windows, the fixture's keys drive the
// study, and Look adds what it finds to a shared list; modal dialogs are read from ModalBoxWatcher
// callbacks while they are open. The application owns the frame and the view, so the fixture's
// pointers are released, not reset, before it goes. The last test compares message texts alone,
// without a running program.
bool HasCyrillic(const QString& text) {
    // The range is the Unicode Cyrillic block, and one letter from it is enough. Being static, the
    // expression is built on the first call and reused for the many texts that follow.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(cyrillic);
}

// Walks the menus depth first, each item before its submenu. Separators add an empty text, which
// shows up as a double bar when the list is joined.
void AddMenuTexts(const QList<QAction*>& actions, QStringList& texts) {
    for (QAction* action : actions) {
        texts << action->text();
        if (action->menu()) AddMenuTexts(action->menu()->actions(), texts);
    }
}

// Every text a visible window shows: titles, buttons, labels, group titles, line edits, the
// menus with their items, a list's headers.
QStringList ScreenTexts(QWidget* top) {
    QStringList texts{top->windowTitle()};
    // The search goes through the whole tree below the window, not just its direct children.
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        // Hidden widgets are skipped, since the participant cannot see their texts.
        if (!widget->isVisible()) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) texts << edit->text();
        // Items are read from the menu bar's actions, so they count even though their menus are
        // closed.
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) AddMenuTexts(bar->actions(), texts);
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                texts << header->model()->headerData(i, header->orientation()).toString();
        }
    }
    return texts;
}

// Goes over the top-level windows, so a dialog open at the moment of the call is read together
// with the main window behind it.
QStringList CyrillicOnScreen() {
    QStringList found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (const QString& text : ScreenTexts(top)) {
            if (HasCyrillic(text)) found << text;
        }
    }
    return found;
}

// Binary mode keeps the bytes as they are on disk for an exact comparison. A file that cannot be
// opened gives an empty string, so callers have to check for that themselves.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Extends the study fixture with a real application object. The frame and view pointers then
// merely borrow the application's windows, so that the inherited key and audio helpers keep
// working.
class StudyLanguageTest : public StudyFixture {
protected:
    void SetUp() override {
        StudyFixture::SetUp();
        // A writable array, because mkdtemp replaces the X letters in place with the name it has
        // created.
        char pattern[] = "/tmp/sonivex-language-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // Release must come before the application is destroyed; a reset here would delete the
        // same windows a second time.
        view.release();  // owned by the application's template
        frame.release();
        app.reset();
        Pump();
        std::string ignored;
        (void)InstallStudyLanguage(StudyLanguage::Russian, &ignored);
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code gone;
        fs::remove_all(folder, gone);
    }

    void StartProgram(StudyLanguage language) {
        std::string problem;
        // Comes before the application is created, so that menus, titles and buttons are built in
        // this language from the start.
        ASSERT_TRUE(InstallStudyLanguage(language, &problem)) << problem;
        // The study's own random source: a whole study draws many cells, each seeded alike.
        TheStudyEnvironment().random = &studyRandom;
        // A test may start the program twice in one process; without this, the second study would
        // inherit counters and the blink phase from the first.
        ResetProcessWideVariables();
        app = std::make_unique<CSonivexApp>();
        app->SetCommandLineArguments({});
        ASSERT_TRUE(app->InitInstance());
        // Borrowed, not owned: EndProgram or TearDown has to release both pointers before the
        // application is destroyed.
        frame.reset(AfxGetMainWnd());
        view.reset(dynamic_cast<CSonivexView*>(frame->GetActiveView()));
        ASSERT_NE(view, nullptr);
        Pump();
    }

    // Ends one program so that another can start in the same test. The installed language stays as
    // it is, since the next StartProgram sets its own and TearDown returns to Russian.
    void EndProgram() {
        view.release();
        frame.release();
        app.reset();
        Pump();
    }

    // Reads the screen after every step of the study; what was Cyrillic is kept.
    void Look() { seen += CyrillicOnScreen(); }

    // Every cell the range test left, pip, tone on and off, "matches".
    void AnswerEveryCell() {
        // The limit of 64, the size of the grid, ends the loop even if an answer is not accepted.
        // Excluded cells are already in the done count, so fewer rounds are normally needed.
        for (int cell = 0; cell < 64 && view->m_nTrialsDone < view->m_nTrialsTotal; ++cell) {
            Key(Qt::Key_3);
            // The tone's button comes back once the pip's last buffer has played.
            for (int i = 0; i < 20 && !Enabled(view->m_btnPitchMatch); ++i) Play(kStreamBlockSamples);
            Look();
            // From here to the answer the order is fixed: the tone has to be heard and stopped
            // before key 5 finds its button enabled. The screen is read while the tone is on, when
            // the controls differ.
            Key(Qt::Key_4);
            Play(kStreamBlockSamples);
            Look();
            Key(Qt::Key_4);
            Key(Qt::Key_5);
            Look();
        }
    }

    // Key 7 into the save dialog; the dialog and the confirmation are read as they come.
    void SaveTo(const fs::path& path) {
        // Set up before key 7, as the dialog is modal and can be read only from inside this
        // callback. It handles both boxes: the save dialog and the confirmation that follows.
        ModalBoxWatcher boxes([this, path](QWidget* modal) {
            seen += CyrillicOnScreen();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path.string()));
                // Accepting is put off to the next turn of the event loop, so the callback returns
                // before the dialog closes and the next box appears.
                QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
            } else {
                PressOk(modal);
            }
        });
        Key(Qt::Key_7);
        ASSERT_TRUE(boxes.WaitForBoxes(2));
        for (const ModalBoxWatcher::Box& box : boxes.Boxes()) {
            // The watcher's own record is checked as well, as it includes the caption and button
            // texts of each box.
            for (const QString& text : QStringList{box.text, box.caption} + box.buttons) {
                if (HasCyrillic(text)) seen << text;
            }
        }
    }

    std::unique_ptr<CSonivexApp> app;
    LcgRandom studyRandom;
    fs::path folder;
    // Cyrillic texts found so far, gathered by Look and SaveTo; a test clears it when it starts a
    // new language.
    QStringList seen;
};

TEST_F(StudyLanguageTest, AWholeStudyInEnglishShowsNoCyrillicAndSavesTheRussianProtocol) {
    // The same study in both languages, with the same draws: the protocols must be the same bytes.
    std::string protocols[2];
    // Russian goes first and serves as the reference: its protocol is the one the English run must
    // reproduce byte for byte.
    for (const StudyLanguage language : {StudyLanguage::Russian, StudyLanguage::English}) {
        const bool english = language == StudyLanguage::English;
        StartProgram(language);
        // Drops what the Russian pass collected, which would otherwise make the English check
        // fail.
        seen.clear();
        Look();
        RunRangeTest();
        Look();
        AnswerEveryCell();
        ASSERT_EQ(view->m_nState, STATE_FINISHED);
        Look();
        const fs::path path = folder / (english ? "en.xls" : "ru.xls");
        SaveTo(path);
        protocols[english ? 1 : 0] = ReadBytes(path);
        if (english) {
            // The same text turns up at many steps; without duplicates a failure message names it
            // once.
            seen.removeDuplicates();
            EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral(" | ")).toStdString();
        } else {
            EXPECT_FALSE(seen.isEmpty());  // the same walk sees the Russian screen
        }
        // The old program has to be gone before the loop starts the next, since its windows belong
        // to the application that is about to be replaced.
        EndProgram();
    }
    // Two files that were not written would both read as empty and compare equal, so this guard
    // has to come before the comparison.
    ASSERT_FALSE(protocols[0].empty());
    EXPECT_EQ(protocols[1], protocols[0]);
    // The protocol stays in Russian (Windows-1251: the labels' Cyrillic bytes are 0xC0 and up).
    EXPECT_TRUE(std::any_of(protocols[1].begin(), protocols[1].end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }));
}

TEST_F(StudyLanguageTest, InEnglishTheMenusTitleAndConfirmationAreEnglish) {
    StartProgram(StudyLanguage::English);
    QMainWindow* window = frame->MainWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonivex - Untitled");
    QStringList menus;
    AddMenuTexts(window->menuBar()->actions(), menus);
    EXPECT_TRUE(menus.contains(QStringLiteral("&File")));
    EXPECT_TRUE(menus.contains(QStringLiteral("&About Sonivex...")));
    // Leaves an unsaved answer, so there is something to save when key 7 is pressed.
    AnswerOneCell();
    // The name is given without an extension; the message expected below names p.xls, so the
    // program has added it.
    ModalBoxWatcher boxes(SaveAs((folder / "p").string()));
    Key(Qt::Key_7);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    // Box 0 is the save dialog, and box 1 is the request shown after the file has been written.
    EXPECT_EQ(boxes.Boxes()[1].text.toStdString(),
              "Please send the file\n\n" + (folder / "p.xls").string() +
                  "\n\nwith the results of your session\nto the study's researcher at this address:\n"
                  "the one given in the study's instructions\n\n\nThank you again for taking part in this research "
                  "study.");
}

TEST_F(StudyLanguageTest, InRussianTheMenusTitleAndAboutBoxAreRussian) {
    StartProgram(StudyLanguage::Russian);
    QMainWindow* window = frame->MainWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Sonivex - Без имени");
    QStringList menus;
    AddMenuTexts(window->menuBar()->actions(), menus);
    // The same mnemonics as in English (Alt+F, then X), so the keys work on a Latin layout.
    EXPECT_EQ(
        menus.join(QLatin1Char('|')).toStdString(),
        "Файл (&F)|Сохранить (&S)\tCtrl+S||Выход (&X)|Справка (&H)|Вызов справки (&H)||О программе Sonivex (&A)...");
    // DoModal does not return until the box closes, so the watcher must already be waiting to
    // close it.
    ModalBoxWatcher boxes;
    CAboutDlg about;
    (void)about.DoModal();
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_EQ(boxes.Boxes()[0].caption.toStdString(), "О программе Sonivex");
}

// Qt's own save dialog and its question before a file is replaced, read through the widget
// tree; the dialog's list shows each column's heading whole.
TEST_F(StudyLanguageTest, InRussianTheSaveDialogAndQtsQuestionAreRussian) {
    StartProgram(StudyLanguage::Russian);
    const fs::path existing = folder / "старый.xls";
    // An existing file makes the dialog ask before replacing it, and its one-letter content later
    // proves that "no" left it alone.
    std::ofstream(existing) << "x";
    fs::create_directory(folder / "папка");
    QString title;
    QStringList labels;
    QStringList buttons;
    QStringList cutHeadings;
    QStringList questionButtons;
    QStringList fileTypes;
    // Called for each modal window as it comes up. The first call reads the dialog and schedules
    // its acceptance, the call for the question answers no, and a later call for the same dialog
    // returns at once because the title is already filled.
    ModalBoxWatcher boxes([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QAbstractButton* button : box->buttons()) questionButtons << button->text();
            box->button(QMessageBox::No)->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) return PressOk(modal);
        if (!title.isEmpty()) return;  // back after the question: already read and closing
        title = dialog->windowTitle();
        // These are the object names inside Qt's own widget dialog, so the lookup works with that
        // dialog and not with a native one.
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            labels << dialog->findChild<QLabel*>(name)->text();
        }
        labels << dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>("buttonBox")->buttons()) {
            buttons << button->text();
        }
        QHeaderView* header = dialog->findChild<QTreeView*>("treeView")->header();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            const QString heading = header->model()->headerData(i, Qt::Horizontal).toString();
            // A heading counts as cut when its column is narrower than the text in the header's
            // font plus 8 pixels for margins.
            if (header->sectionSize(i) < header->fontMetrics().horizontalAdvance(heading) + 8) cutHeadings << heading;
        }
        dialog->setDirectory(QString::fromStdString(folder.string()));  // holds старый.xls and a folder
        auto* files = dialog->findChild<QFileSystemModel*>();
        const QModelIndex here = files->index(QString::fromStdString(folder.string()));
        // The file system model lists a folder in the background, so the rows arrive later. This
        // waits up to 100 times 10 ms for both entries, and stops as soon as they are there.
        for (int i = 0; i < 100 && files->rowCount(here) < 2; ++i) QTest::qWait(10);
        // Column 2 of the model holds the type, the text Qt itself translates for files and
        // folders.
        for (int row = 0; row < files->rowCount(here); ++row) fileTypes << files->index(row, 2, here).data().toString();
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(existing.string()));
        QTimer::singleShot(0, dialog, [dialog] {
            static_cast<QDialog*>(dialog)->accept();  // asks first; "no" keeps the dialog open
            // Scheduled after accept returns, that is, once the question has been answered with
            // no; the dialog is still open then and has to be dismissed for the command to finish.
            QTimer::singleShot(100, dialog, [dialog] { dialog->reject(); });
        });
    });
    // Sent as a menu command, because the study is still in its sound check and no answer has been
    // given.
    Command(ID_FILE_SAVE);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    // Gives the dialog up to 50 times 10 ms to close, so that the checks do not run with it still
    // on screen.
    for (int i = 0; i < 50 && QApplication::activeModalWidget() != nullptr; ++i) QTest::qWait(10);
    EXPECT_EQ(title.toStdString(), "Сохранить как");
    EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(), "Перейти к:|&Имя файла:|Типы файлов:|Файлы Excel (*.xls)");
    EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), "&Сохранить|Отмена");
    ASSERT_EQ(fileTypes.size(), 2) << fileTypes.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(fileTypes.contains(QStringLiteral("Папка"))) << fileTypes.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(HasCyrillic(fileTypes[0]) && HasCyrillic(fileTypes[1]))
        << fileTypes.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(cutHeadings.isEmpty()) << cutHeadings.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(questionButtons.join(QLatin1Char('|')).toStdString(), "&Да|&Нет");
    EXPECT_EQ(ReadBytes(existing), "x");
}

TEST_F(StudyLanguageTest, InEnglishACompanionThatCannotBeWrittenIsSaidInEnglish) {
    SessionRecorder recorder{StoreConnection{}};  // in memory: the companions come from its record
    // Set before the program starts, so that the study runs with this recorder from its first
    // step. The session holds a plain pointer to a local object.
    TheStudySession().recorder = &recorder;
    StartProgram(StudyLanguage::English);
    AnswerOneCell();
    // A folder under the companion's name makes writing that file fail, while the protocol itself
    // can still be saved next to it.
    fs::create_directory(folder / "p.session.json");  // a folder where the file would go
    ModalBoxWatcher boxes(SaveAs((folder / "p.xls").string()));
    Key(Qt::Key_7);
    // Three boxes in order: the save dialog, the warning about the companion, and the usual
    // closing request, which still comes because the protocol was saved.
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    const std::string message = boxes.Boxes()[1].text.toStdString();
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means the message begins with this text.
    EXPECT_EQ(message.rfind("The protocol has been saved, but the files that are saved alongside it could not be "
                            "written:\n\n" +
                                (folder / "p.session.json").string() + "\n",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("\n\nYou can save the protocol again somewhere else."), std::string::npos) << message;
    EXPECT_EQ(boxes.Boxes()[2].text.toStdString().rfind("Please send the file", 0), 0u);
    // Done here and not left to TearDown: the recorder is a local and would be destroyed first,
    // while the program could still be using it.
    EndProgram();
    TheStudySession() = StudySession{};
}

// The boxes before and around the study, which the walk above never meets: each in English,
// and each written in Russian as ever.
TEST_F(StudyLanguageTest, TheBoxesAboutTheStoreAndTheSoundAreInTheStudysLanguage) {
    // The empty participant field is deliberate input: it must produce "not given" in the question
    // checked at the end, next to the 3 answers.
    const ResumeCandidate session{"s-1", 1766721600000, "", 3, LeaseHolder{"booth3", 4242}};
    WaveStreamRoute route;
    route.reach = StreamReach::SoundServer;
    route.server = "pulseaudio 16.1";
    route.stream.sink.name = "alsa_output.analog";
    route.stream.sink.rate = 48000;
    SoundPath loud;
    loud.device = "pulse";
    loud.calibration = DeviceCalibration{96.0, "2026-12-01"};
    loud.ceilingDbSpl = 90.0;
    // Builds the texts anew on each call, so the same inputs can be worded once per language and
    // compared by position.
    const auto boxes = [&] {
        std::vector<std::string> texts;
        for (const StoreProblem problem : {StoreProblem::CannotOpen, StoreProblem::NotADatabase, StoreProblem::Foreign,
                                           StoreProblem::Damaged, StoreProblem::Newer, StoreProblem::DiskFull}) {
            texts.push_back(StoreUnavailableMessage("/data/s.sqlite", problem, "why"));
            texts.push_back(StoreWriteFailedMessage("/data/s.sqlite", problem, "why"));
        }
        texts.push_back(ResumeQuestion(session));
        texts.push_back(SessionInUseNote(session));
        texts.push_back(UnsavedSessionMessage(session));
        texts.push_back(SinkRateWarning(route));
        texts.push_back(CeilingWarning(loud));
        return texts;
    };
    std::string ignored;
    // Must be collected before English is installed; the texts are ready strings and do not change
    // with the language afterwards.
    const std::vector<std::string> russian = boxes();
    ASSERT_TRUE(InstallStudyLanguage(StudyLanguage::English, &ignored));
    const std::vector<std::string> english = boxes();
    // Equal lengths are required first, because the loop reads both lists with one index.
    ASSERT_EQ(english.size(), russian.size());
    for (size_t i = 0; i < english.size(); ++i) {
        EXPECT_TRUE(HasCyrillic(QString::fromStdString(russian[i]))) << russian[i];
        EXPECT_FALSE(HasCyrillic(QString::fromStdString(english[i]))) << english[i];
    }
    // Six store problems with two messages each fill places 0 to 11, so 12 is the resume question
    // and 13 the note about a session in use. Adding a problem to the list shifts both.
    EXPECT_NE(english[12].find("Participant: not given.\nAnswers: 3."), std::string::npos) << english[12];
    EXPECT_NE(english[13].find("(computer booth3, process 4242)"), std::string::npos) << english[13];
}

}  // namespace
