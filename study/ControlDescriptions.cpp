// What each control of the form is and does, for assistive technology (a screen reader, a
// braille line): the controls with a text of their own are named by it, the sliders by the
// labels above them, and every control says what it does and which key does the same.
#include "study/SonivexView.h"

#include "study/ControlIds.h"

namespace {

struct ControlDescription {
    unsigned id;
    const char* name;  // empty: the control's own text
    const char* description;
};

const ControlDescription kDescriptions[] = {
    {IDC_SOUND_CHECK, "", "Клавиша 1: включает и выключает проверку звука."},
    {IDC_RANGE_START, "",
     "Клавиша 2: начинает проверку слышимых частот и останавливает её, как только сигнал услышан."},
    {IDC_RANGE_STATUS, "", "Ход проверки слышимых частот."},
    {IDC_PLAY_PIP, "", "Клавиша 3: воспроизводит гаусс-гармонику."},
    {IDC_PITCH_MATCH, "", "Клавиша 4: включает и выключает обычную гармонику, высоту которой нужно подобрать."},
    {IDC_NOTE_SLIDER, "Ноты", "Высота обычной гармоники по нотам: стрелки влево и вправо, с клавишей Shift на октаву."},
    {IDC_CENT_SLIDER, "Центы",
     "Точная высота обычной гармоники в центах: стрелки с клавишей Ctrl на 10 центов, с клавишей Alt на 1 цент."},
    {IDC_TRIAL_STATUS, "", "Подсказка по клавишам и число проведённых тестов."},
    {IDC_ANSWER_MATCH, "", "Клавиша 5: подобранная частота совпадает с частотой гаусс-гармоники."},
    {IDC_ANSWER_CANNOT, "", "Клавиша 6: подобрать частоту не удаётся."},
    {ID_FILE_SAVE_AS, "", "Клавиша 7: сохраняет протокол результатов."},
};

}  // namespace

void CSonivexView::DescribeControls() {
    for (const ControlDescription& control : kDescriptions) {
        if (CWnd* window = GetDlgItem(static_cast<int>(control.id)))
            window->SetAccessibleText(control.name, control.description);
    }
}
