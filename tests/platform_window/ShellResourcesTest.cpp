// What resource 128 and dialog 100 give the shell: the main frame's menu and style, the About
// box, and the help commands.

#include "platform/window/Dialog.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/Help.h"
#include "platform/window/Menu.h"
#include "tests/platform_window/ShellFixture.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

TEST_F(ShellTest, TheMenuBarHasTheItemsOfMenu128) {
    Start();
    struct Item {
        QString text;
        UINT id;  // 0: a separator
    };
    // The expected text keeps the tab and key name, as in "&Save\tCtrl+S": the key is part of the
    // label and does not come from a shortcut on the action.
    const std::vector<std::pair<QString, std::vector<Item>>> expected = {
        {"&File", {{"&Save\tCtrl+S", 57603}, {"", 0}, {"E&xit", 57665}}},
        {"&Help", {{"&Help Topics", 57667}, {"", 0}, {"&About Sonivex...", 57664}}},
    };
    const QList<QAction*> menus = Frame()->MenuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    for (size_t m = 0; m < expected.size(); ++m) {
        QAction* menu = menus[static_cast<qsizetype>(m)];
        EXPECT_EQ(menu->text(), expected[m].first);
        ASSERT_NE(menu->menu(), nullptr);
        const QList<QAction*> items = menu->menu()->actions();
        // The count is asserted before the loop, so a short menu stops the test and `items` is not
        // indexed past its end.
        ASSERT_EQ(static_cast<size_t>(items.size()), expected[m].second.size());
        for (size_t i = 0; i < expected[m].second.size(); ++i) {
            const Item& want = expected[m].second[i];
            QAction* item = items[static_cast<qsizetype>(i)];
            SCOPED_TRACE(want.text.toStdString());
            EXPECT_EQ(item->isSeparator(), want.id == 0);
            if (want.id == 0) continue;
            EXPECT_EQ(item->text(), want.text);
            // The action carries its command number as its data, which ties the menu item to the
            // command that is sent.
            EXPECT_EQ(item->data().toUInt(), want.id);
            EXPECT_TRUE(item->isEnabled());
            // Ctrl+S already maps to 57603 in the accelerator table; a shortcut on the action too
            // would give the same key a second handler.
            EXPECT_TRUE(item->shortcut().isEmpty()) << "the accelerator table has the keys";
        }
    }
}

TEST(MenuTemplate, FaultsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } broken[] = {
        {"M 1 MENU\nBEGIN\nMENUITEM \"a\", ID_A\nEND\n", "line 3: "},
        {"M 1 MENU\nBEGIN\nPOPUP \"a\"\nMENUITEM \"b\", ID_B 5\nEND\nEND\n", "line 4: expected BEGIN"},
        {"M 1 MENU\nBEGIN\nPOPUP \"a\"\nBEGIN\nEND\n", "missing BEGIN or END"},
        {"M 1 MENU\nBEGIN\nEND\nEND\n", "line 4: text after the last END"},
        {"M MENU\n", "line 1: expected NAME ID MENU"},
    };
    for (const auto& b : broken) {
        std::string error;
        EXPECT_EQ(ParseMenuTemplate(b.text, &error), std::nullopt) << b.text;
        // rfind() with position 0 can match only at the start, so this tests a prefix; the rest of
        // the message is free to change.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
    }
}

TEST_F(ShellTest, TheMainFrameCanBeMinimizedButNotResizedOrMaximized) {
    Start();
    const QMainWindow* window = Frame()->MainWindow();
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    // Equal minimum and maximum sizes are what fix the window's size, and the next check confirms
    // the window really has that size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_EQ(Frame()->ClientSize(), View()->GetTotalSize()) << "the form below the menu bar";
    // The view starts right below the menu bar, so the client size compared above leaves the bar's
    // height out.
    EXPECT_EQ(View()->Widget()->geometry().topLeft(), QPoint(0, Frame()->MenuBar()->height()));
}

// The About box, each way it can end.
TEST(AboutBox, ShowsItsTemplateAndEndsWithOkEscOrTheCloseBox) {
    GuiApp();
    const std::optional<DialogTemplate> about = LoadDialogTemplate(100);
    ASSERT_TRUE(about);
    // OK and Return must both give IDOK, Esc and closing the window IDCANCEL. This differs from
    // the yes/no message box, which ignores Esc and a close request.
    const struct {
        const char* how;
        std::function<void(QDialog*)> end;
        int result;
    } endings[] = {
        {"OK", [](QDialog* d) { d->findChild<QPushButton*>()->click(); }, IDOK},
        {"Enter", [](QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Return); }, IDOK},
        {"Esc", [](QDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QDialog* d) { d->close(); }, IDCANCEL},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        // Stays null if the action never ran, so the check after DoModal() shows that a dialog
        // really appeared. It is only compared there, because the window is gone by then.
        QDialog* seen = nullptr;
        ModalBoxWatcher watcher([&](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            seen = dialog;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("About Sonivex"));
            // The units come from the dialog's own font, so the expected pixels follow the font in
            // use. With units of 6 by 13, for example, 235 by 55 becomes 353 by 89: 235 * 6 / 4 =
            // 352.5 and 55 * 13 / 8 = 89.375.
            const DialogBaseUnits units = BaseUnitsOf(dialog->font());
            EXPECT_EQ(dialog->size(), DialogUnitsToPixels(0, 0, 235, 55, units).size());
            EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
            EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);

            const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
            // The indexes below take the labels in the template's order, with the icon first and
            // the two text lines after it, so the count must be right before they are used.
            ASSERT_EQ(labels.size(), 3);
            EXPECT_EQ(labels[0]->geometry(), DialogUnitsToPixels(11, 17, 20, 20, units));
            EXPECT_FALSE(labels[0]->pixmap().isNull()) << "the program icon";
            EXPECT_EQ(labels[1]->text(), QStringLiteral("Sonivex Version 1.0"));
            EXPECT_EQ(labels[1]->geometry(), DialogUnitsToPixels(40, 10, 119, 8, units));
            EXPECT_EQ(labels[2]->geometry(), DialogUnitsToPixels(40, 25, 119, 8, units));
            auto* ok = dialog->findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), QStringLiteral("OK"));
            EXPECT_TRUE(ok->isDefault());
            EXPECT_EQ(ok->geometry(), DialogUnitsToPixels(178, 7, 50, 16, units));
            // The endings that press a key send it to the native window, which has to be on screen
            // first.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            // Must stay the last step: it ends the dialog, and the checks above need it open.
            ending.end(dialog);
        });
        CDialog dialog(100);
        EXPECT_EQ(dialog.DoModal(), ending.result);
        EXPECT_NE(seen, nullptr);
        EXPECT_EQ(dialog.Widget(), nullptr) << "the window goes when DoModal returns";
    }
    // An unknown template gives -1, which cannot be confused with IDOK or IDCANCEL.
    EXPECT_EQ(CDialog(4242).DoModal(), -1);
}

TEST_F(ShellTest, EachHelpCommandSaysPlainlyThatThereIsNoHelpFile) {
    Start();
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/platform_window_tests.chm");
    // The file name follows the test executable, not the application title. If the path differed,
    // the message text compared below would be wrong too, so the test stops here.
    ASSERT_EQ(HelpFilePath(), path);
    // Has to exist before the first key: each of the three commands opens a modal box, and the
    // watcher is what presses OK in it.
    ModalBoxWatcher watcher;
    QTest::keyClick(Window(), Qt::Key_F1);
    QTest::keyClick(Window(), Qt::Key_F1, Qt::ShiftModifier);
    // Sends the menu item's number straight to the frame, so the third command is tested without
    // opening the menu.
    Frame()->SendMessage(WM_COMMAND, 57667);  // Help Topics
    ASSERT_EQ(watcher.Boxes().size(), 3u);
    for (const auto& box : watcher.Boxes()) {
        EXPECT_EQ(box.text, QStringLiteral("Справка не найдена: файл ") + path + QStringLiteral(" отсутствует."));
        EXPECT_EQ(box.caption, QStringLiteral("Sonivex"));
        EXPECT_EQ(box.parent, Frame()->Widget());
    }
    // F1 arrives as 57670 and Shift+F1 as 57669, by way of the accelerator table. `handles` is
    // empty, so each command is logged by the view, then the document, then the frame, whose base
    // class deals with it.
    const std::vector<std::string> frameOnly = {"view:57670",  "doc:57670",  "frame:57670", "view:57669", "doc:57669",
                                                "frame:57669", "view:57667", "doc:57667",   "frame:57667"};
    EXPECT_EQ(log.events, frameOnly) << "the frame's commands: the application never sees them";
}

TEST(HelpFile, IsTheExecutablesNameWithChmInAnyCase) {
    QTemporaryDir dir;
    const auto touch = [&](const char* name) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(FindHelpFile(dir.path(), "sonivex"), std::nullopt);
    // Two near misses: a name that continues after the extension, and a base name one letter too
    // long. Both must be passed over, so the match covers the whole file name.
    touch("sonivex.chm.bak");
    touch("sonivexx.chm");
    touch("Sonivex.chm");  // another name on this file system
    EXPECT_EQ(FindHelpFile(dir.path(), "sonivex"), std::nullopt);
    // The base name must match exactly, while the extension may be in any case. The result keeps
    // the spelling found on disk, ".CHM", not a rebuilt ".chm".
    touch("sonivex.CHM");
    EXPECT_EQ(FindHelpFile(dir.path(), "sonivex"), std::optional<QString>(dir.filePath("sonivex.CHM")));
}

}  // namespace
