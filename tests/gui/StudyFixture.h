#pragma once
// A whole study in its real form, offscreen, on the manual audio backend: the test says how
// many samples have played, sends real keys to the window and reads the controls.

#include "platform/window/FrameWnd.h"
#include "record/RandomSource.h"
#include "record/StudyEnvironment.h"
#include "study/SonivexView.h"
#include "testing/ManualAudio.h"
#include "testing/ProcessWideReset.h"
#include "testing/ScriptedRandom.h"
#include "tests/gui/StudyForm.h"
#include "tests/platform_window/GuiTestSupport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class StudyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A settings folder of the test's own: no calibration, ceiling or setting of the
        // machine's user counts.
        ASSERT_TRUE(settings.isValid());
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfigHome = old;
        setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
        GuiApp();
        ManualAudio::Use();
        ResetProcessWideVariables();
        TheStudyEnvironment() = StudyEnvironment{};
        TheStudyEnvironment().random = &random;
        TheStudyEnvironment().seed = 7;
    }

    void TearDown() override {
        CloseStudy();
        if (savedConfigHome) {
            setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    // Opens the form and runs its initial update. `draws` are the random draws the study takes,
    // in order: the first decides the order of the sweeps.
    void OpenStudy(std::vector<int> draws = {0}) {
        random.Append(std::move(draws));
        OpenStudyForm(frame, view);
        Pump();
    }

    void CloseStudy() {
        view.reset();
        frame.reset();
        Pump();
    }

    static void Pump() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // The sound card plays `samples` more samples; each returned buffer is refilled before the
    // next short stretch plays, as on a real device.
    void Play(size_t samples) {
        constexpr size_t kStretch = 2400;
        while (samples > 0) {
            const size_t now = std::min(samples, kStretch);
            ManualAudio::Advance(now);
            Pump();
            samples -= now;
        }
    }
    void PlayBlocks(int blocks) {
        for (int i = 0; i < blocks; ++i) Play(kStreamBlockSamples);
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frame->Widget()->windowHandle(), key, modifiers);
        Pump();
    }
    void Click(CWnd& control) {
        QTest::mouseClick(control.Widget(), Qt::LeftButton);
        Pump();
    }
    void Tick(unsigned timerId) {
        view->SendMessage(WM_TIMER, timerId, 0);
        Pump();
    }
    void Command(unsigned id) {
        view->SendMessage(WM_COMMAND, id, 0);
        Pump();
    }

    std::vector<ManualAudio::BeepCall> BeepsSince(size_t from) const {
        std::vector<ManualAudio::BeepCall> all = ManualAudio::Beeps();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    bool Enabled(CWnd& control) const { return control.IsWindowEnabled() != FALSE; }
    int Check(CButton& button) const { return button.GetCheck(); }

    // From the sound check at start to both sweeps stopped, leaving the first cell chosen.
    void RunRangeTest(int risingBlocks = 100, int fallingBlocks = 300) {
        Key(Qt::Key_1);  // the sound check stops
        for (int sweep = 0; sweep < 2; ++sweep) {
            Key(Qt::Key_2);
            const bool rising = view->m_dSweepStartHz < 1000.0;
            PlayBlocks((rising ? risingBlocks : fallingBlocks) - 2);
            Key(Qt::Key_2);
        }
        Tick(kBlinkTimer);  // the refresh that computes the means and picks the first cell
    }

    // Pip, tone on and off, then the answer "matches": the study has an unsaved answer.
    void AnswerOneCell() {
        RunRangeTest();
        Key(Qt::Key_3);
        Play(2 * kStreamBlockSamples + 11364);
        Key(Qt::Key_4);
        Play(kStreamBlockSamples);
        Key(Qt::Key_4);
        Key(Qt::Key_5);
        ASSERT_FALSE(view->m_bSaved);
    }

    // The participant in the save dialog: types `path` and accepts (an empty path cancels);
    // a question before a file is replaced gets yes, every other box OK. `hiddenWhenAsked`
    // learns whether the main window was hidden when the dialog came.
    static ModalBoxWatcher::Action SaveAs(const std::string& path, bool* hiddenWhenAsked = nullptr) {
        return [path, hiddenWhenAsked](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box != nullptr && box->button(QMessageBox::Yes) != nullptr) {
                    box->button(QMessageBox::Yes)->click();
                } else {
                    PressOk(modal);
                }
                return;
            }
            if (hiddenWhenAsked != nullptr) *hiddenWhenAsked = !dialog->parentWidget()->window()->isVisible();
            if (path.empty()) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
            // Later, so that a question the dialog asks meanwhile is seen by the watcher.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        };
    }

    QTemporaryDir settings;  // XDG_CONFIG_HOME while the test runs
    std::optional<std::string> savedConfigHome;
    ScriptedRandom random;
    std::unique_ptr<CFrameWnd> frame;
    std::unique_ptr<CSonivexView> view;
};
