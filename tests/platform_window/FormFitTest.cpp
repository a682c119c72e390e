// Every text the form shows fits its control at the form's font, wrapped where the control
// wraps. With SONIVEX_SCREENSHOT_DIR set, the form is also saved as PNG pictures there.

#include "platform/window/ControlWidgets.h"
#include "platform/window/DialogControls.h"
#include "tests/platform_window/TestForm.h"

#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QAbstractButton>
#include <QLabel>

namespace {

const char kKeyHelp[] =
    "Стрелочки  влево/вправо (на клавиатуре управления) - переход к соседним нотам\n<SHIFT> стрелочки  "
    "влево/вправо - переход к соседней октаве\n<CTRL> стрелочки  влево/вправо - переход на 10 центов\n<ALT> "
    "стрелочки  влево/вправо - переход на 1 цент\nПроведено тестов - 64 (из 64)";
const char kRangeBlinkOn[] = "2 - Стоп!  Слышу!\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).";
const char kRangeBlinkOff[] =
    "2   -   СТОП !    СЛЫШУ !\nКак только услышите сигнал - повторно нажмите на эту кнопку (или 2).";

// The texts the study gives the controls besides their template texts.
const struct {
    int id;
    const char* text;
} kStudyTexts[] = {
    {1004, "Выключить!"},
    {1004, "ВЫКЛЮЧИТЬ!"},
    {1005, "2 - Старт проверки качества акустической системы!"},
    {1005, kRangeBlinkOn},
    {1005, kRangeBlinkOff},
    {1003, "Проведено тестов -  0 (из  2)"},
    {1003, "Средние границы слышимых частот: от 20.00 до 16000 Гц"},
    {1003, "Средние границы слышимых частот: от 135.27 до 23999 Гц"},
    {1014, kKeyHelp},
    {1014, "Все тесты завершены. Спасибо!"},
};

// Empty when the widget's text fits it, else what overflows.
std::string Overflow(QWidget* widget) {
    QRect area;
    int flags = Qt::TextWordWrap;
    QString text;
    if (auto* button = qobject_cast<WrappingButton*>(widget)) {
        area = button->textArea();
        flags |= static_cast<int>(button->textAlignment());
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        area = label->contentsRect();
        flags |= static_cast<int>(label->alignment());
        text = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // The title runs along the top edge, between the frame's corners.
        area = QRect(0, 0, group->width() - 16, QFontMetrics(group->font()).height());
        text = group->title();
        flags = 0;
    } else {
        return {};
    }
    const QRect needed = QFontMetrics(widget->font()).boundingRect(area, flags, text);
    if (needed.width() <= area.width() && needed.height() <= area.height()) return {};
    return text.toStdString() + ": needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height()) +
           ", has " + std::to_string(area.width()) + "x" + std::to_string(area.height());
}

void SaveScreenshot(CFrameWnd& frame, const char* name) {
    const QByteArray folder = qgetenv("SONIVEX_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("form-%1.png").arg(name));
    EXPECT_TRUE(frame.Widget()->grab().save(path)) << path.toStdString();
}

TEST_F(FormTest, TemplateTextsFit) {
    Show();
    for (QWidget* child : view.Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_EQ(Overflow(child), "");
    }
    SaveScreenshot(frame, "start");
}

TEST_F(FormTest, StudyTextsFit) {
    Show();
    for (const auto& entry : kStudyTexts) {
        view.GetDlgItem(entry.id)->SetWindowText(entry.text);
        EXPECT_EQ(Overflow(view.GetDlgItem(entry.id)->Widget()), "") << entry.id;
    }
}

// Pictures of the form as the study shows it: during a sweep, and during the trials.
TEST_F(FormTest, FormInTheStudysStates) {
    Show();
    view.m_sldNote.SetRange(0, 132);
    for (int tic = 0; tic <= 120; tic += 12) view.m_sldNote.SetTic(tic);
    view.m_sldNote.SetPos(64);
    auto* cent = static_cast<CSliderCtrl*>(view.GetDlgItem(1012));
    cent->SetRange(0, 200);
    for (int tic = 0; tic <= 190; tic += 10) cent->SetTic(tic);
    cent->SetPos(100);

    view.GetDlgItem(1005)->SetWindowText(kRangeBlinkOff);
    static_cast<CButton*>(view.GetDlgItem(1005))->SetCheck(BST_CHECKED);
    view.GetDlgItem(1003)->SetWindowText("Проведено тестов -  1 (из  2)");
    view.m_txtTrialStatus.SetWindowText(
        "Стрелочки  влево/вправо (на клавиатуре управления) - переход к соседним нотам\n<SHIFT> стрелочки  "
        "влево/вправо - переход к соседней октаве\n<CTRL> стрелочки  влево/вправо - переход на 10 центов\n<ALT> "
        "стрелочки  влево/вправо - переход на 1 цент\nПроведено тестов -  0 (из 64)");
    for (int id : {1004, 1006, 1007, 1011, 1012, 1015, 1016}) view.GetDlgItem(id)->EnableWindow(FALSE);
    SaveScreenshot(frame, "sweep");

    view.GetDlgItem(1005)->SetWindowText("2 - Старт проверки качества акустической системы!");
    static_cast<CButton*>(view.GetDlgItem(1005))->SetCheck(BST_UNCHECKED);
    view.GetDlgItem(1005)->EnableWindow(FALSE);
    view.GetDlgItem(1003)->SetWindowText("Средние границы слышимых частот: от 35.27 до 16000 Гц");
    for (int id : {1004, 1007, 1011, 1012}) view.GetDlgItem(id)->EnableWindow(TRUE);
    static_cast<CButton*>(view.GetDlgItem(1007))->SetCheck(BST_CHECKED);
    view.m_txtTrialStatus.SetWindowText(kKeyHelp);
    SaveScreenshot(frame, "trials");
    EXPECT_EQ(Overflow(view.m_txtTrialStatus.Widget()), "");
}

// A screen too small for the form (a 4K screen at 200 %, large text) gets it smaller, laid out
// in smaller dialog units: at every size it takes, the whole form fits the room and every text,
// the template's and the study's, fits its control as at the template's size.
TEST(FormScaleTest, AtEverySmallerSizeTheFormFitsItsRoomAndEveryTextFitsItsControl) {
    GuiApp();
    const std::optional<DialogTemplate> dialog = LoadDialogTemplate(101);
    ASSERT_TRUE(dialog);
    const FormScale designed = FittingFormScale(*dialog, QSize(4000, 4000));
    EXPECT_EQ(designed.font.pointSizeF(), DialogFont(*dialog).pointSizeF()) << "room enough: the template's size";
    double lastSize = designed.font.pointSizeF() + 1;
    int smaller = 0;
    for (int height = 600; height >= 300; height -= 10) {
        const QSize room(height * 3 / 2, height);
        const FormScale scale = FittingFormScale(*dialog, room);
        QWidget form;
        form.setFont(scale.font);
        const QSize size = DialogUnitsToPixels(0, 0, dialog->cx, dialog->cy, scale.units).size();
        form.resize(size);
        const std::vector<QWidget*> controls = CreateDialogControls(*dialog, &form, scale.units);
        if (scale.font.pointSizeF() == designed.font.pointSizeF()) continue;  // too small even for the smallest
        ++smaller;
        EXPECT_LE(scale.font.pointSizeF(), lastSize) << "a smaller room never gets a larger form";
        lastSize = scale.font.pointSizeF();
        EXPECT_LE(size.width(), room.width()) << height;
        EXPECT_LE(size.height(), room.height()) << height;
        for (QWidget* control : controls) {
            // A group's title is drawn in its own row across the frame: only its width is bounded.
            if (auto* group = qobject_cast<QGroupBox*>(control)) {
                EXPECT_LE(QFontMetrics(group->font()).horizontalAdvance(group->title()), group->width() - 16)
                    << group->title().toStdString() << ", room " << height;
                continue;
            }
            EXPECT_EQ(Overflow(control), "") << "room " << height;
        }
        for (const auto& entry : kStudyTexts) {
            for (size_t i = 0; i < controls.size(); ++i) {
                if (dialog->controls[i].id != entry.id) continue;
                QWidget* control = controls[i];
                if (auto* label = qobject_cast<QLabel*>(control)) label->setText(QString::fromUtf8(entry.text));
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    button->setText(QString::fromUtf8(entry.text));
                EXPECT_EQ(Overflow(control), "") << "room " << height << ", control " << entry.id;
            }
        }
    }
    EXPECT_GT(smaller, 3) << "the rooms tried should make the form smaller several times";
}

}  // namespace
