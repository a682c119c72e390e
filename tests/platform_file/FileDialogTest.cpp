#include "platform/window/FileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kFilter[] = "Excel Files (*.xls)||";
const char kInitialName[] = "Имя исследователя";

// One application for the whole program, gone before the library's own statics are.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { m_app = new QApplication(m_argc, m_argv); }
    void TearDown() override { delete m_app; }

private:
    int m_argc = 1;
    char m_name[17] = "file_dialog_test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication* m_app = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs `step` on each modal widget that shows up while `run` blocks, until it returns true.
// A dialog still open after ten seconds fails the test instead of hanging it.
void WhileModal(const std::function<bool(QWidget*)>& step, const std::function<void()>& run) {
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && step(modal)) timer.stop();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "a modal dialog did not close";
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
    });
    timer.start();
    watchdog.start(10000);
    run();
}

// As a participant would: the dialog active, the name typed into its name field, Return.
void TypeNameAndAccept(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    edit->setFocus();
    edit->selectAll();
    // QTest::keyClicks drops what Latin-1 lacks; each key carries its own text instead.
    for (const QChar ch : name)
        QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                            Qt::NoModifier);
    EXPECT_EQ(edit->text(), name);
    QTest::keyClick(edit, Qt::Key_Return);
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sonivex-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    QString InFolder(const char* name) const { return QString::fromStdString((folder / name).string()); }

    fs::path folder;
};

TEST(NameFilters, FromFilterText) {
    EXPECT_EQ(NameFiltersFromFilterText(kFilter), QStringList{"Excel Files (*.xls)"});
    EXPECT_EQ(NameFiltersFromFilterText("Text|*.txt;*.csv|All|*||"), (QStringList{"Text (*.txt *.csv)", "All (*)"}));
    EXPECT_EQ(NameFiltersFromFilterText(nullptr), QStringList{});
}

TEST_F(FileDialogTest, ATypedNameGetsTheDefaultExtension) {
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    QString preselected;
    QStringList filters;
    int result = 0;
    WhileModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            if (!box) return false;
            preselected = box->findChild<QLineEdit*>("fileNameEdit")->text();
            filters = box->nameFilters();
            EXPECT_TRUE(box->testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
            TypeNameAndAccept(box, InFolder("results"));
            return true;
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(preselected, QString::fromUtf8(kInitialName));
    EXPECT_EQ(filters, QStringList{"Excel Files (*.xls)"});
    EXPECT_EQ(dialog.GetPathName(), (folder / "results.xls").string());
    EXPECT_FALSE(fs::exists(folder / "results.xls"));  // the dialog only chooses
}

TEST_F(FileDialogTest, ANameWithAnExtensionKeepsIt) {
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    int result = 0;
    WhileModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            if (box) TypeNameAndAccept(box, InFolder("Иванов.xls"));
            return box != nullptr;
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetPathName(), (folder / "Иванов.xls").string());
}

TEST_F(FileDialogTest, EscapeCancels) {
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    int result = 0;
    WhileModal(
        [&](QWidget* modal) {
            if (!qobject_cast<QFileDialog*>(modal)) return false;
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
            return true;
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "");
}

// An existing file brings the dialog's own question; No keeps the dialog open, Yes accepts.
// Typing runs from a timer of its own: the question's modal loop then runs inside it while
// the polling timer stays free to answer.
TEST_F(FileDialogTest, AnExistingFileAsksBeforeItIsChosen) {
    std::ofstream(folder / "earlier.xls") << "earlier\n";
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    int typings = 0;
    int questions = 0;
    int result = 0;
    WhileModal(
        [&](QWidget* modal) {
            if (auto* box = qobject_cast<QFileDialog*>(modal); box && typings == questions) {
                ++typings;
                QTimer::singleShot(0, box, [this, box] { TypeNameAndAccept(box, InFolder("earlier")); });
            } else if (auto* question = qobject_cast<QMessageBox*>(modal); question && questions < typings) {
                ++questions;
                question->button(questions == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
            }
            return questions == 2;
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_EQ(typings, 2);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetPathName(), (folder / "earlier.xls").string());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FileDialogTest, WithoutTheOverwriteFlagNoQuestion) {
    std::ofstream(folder / "earlier.xls") << "earlier\n";
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY, kFilter);
    bool typed = false;
    bool asked = false;
    int result = 0;
    WhileModal(
        [&](QWidget* modal) {
            if (auto* box = qobject_cast<QFileDialog*>(modal); box && !typed) {
                typed = true;
                QTimer::singleShot(0, box, [this, box] { TypeNameAndAccept(box, InFolder("earlier")); });
            } else if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                asked = true;
                question->button(QMessageBox::Yes)->click();
            }
            return false;
        },
        [&] { result = dialog.DoModal(); });
    EXPECT_FALSE(asked);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.GetPathName(), (folder / "earlier.xls").string());
}

// Under the one filter entry the dialog lists the .xls files and no others.
TEST_F(FileDialogTest, TheFilterListsExcelFiles) {
    for (const char* name : {"a.xls", "b.txt", "c.xls"}) std::ofstream(folder / name) << "x";
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    QStringList listed;
    WhileModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            if (!box) return false;
            box->setDirectory(QString::fromStdString(folder.string()));
            auto* view = box->findChild<QListView*>("listView");
            QAbstractItemModel* model = view ? view->model() : nullptr;
            if (!model) return true;
            // The file system model fills in the background.
            for (int wait = 0; wait < 200 && listed.size() < 2; wait += 10) {
                QTest::qWait(10);
                listed.clear();
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row)
                    listed << model->index(row, 0, root).data().toString();
            }
            box->reject();
            return true;
        },
        [&] { dialog.DoModal(); });
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"a.xls", "c.xls"}));
}

// The dialog lists a folder and its completer lists it again for a typed path, without opening
// any file there: a file that SQLite holds loses SQLite's locks when this process closes
// another descriptor of it. Seen by inotify, which reports every open of a file in the folder.
TEST_F(FileDialogTest, ListingAFolderOpensNoneOfItsFiles) {
    // Names that say nothing of their type make a type lookup read the file.
    for (const char* name : {"sessions.sqlite", "sessions.sqlite-wal", "sessions.sqlite-shm", "notes"}) {
        std::ofstream(folder / name) << std::string("SQLite format 3\0", 16) << std::string(4080, '\0');
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    const fs::path before = fs::current_path();
    fs::current_path(folder);  // the dialog opens on the working folder
    CFileDialog dialog(FALSE, "xls", kInitialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    WhileModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            if (!box) return false;
            auto* edit = box->findChild<QLineEdit*>("fileNameEdit");
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, InFolder("s"));  // the completer lists the folder
            QTimer::singleShot(1500, box, &QDialog::reject);
            return true;
        },
        [&] { dialog.DoModal(); });
    fs::current_path(before);

    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && (event->mask & IN_ISDIR) == 0) opened.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(opened, std::vector<std::string>{});
}

}  // namespace
