/*
 * Paints a button's caption separately from its frame so that it can wrap, and reduces a list of
 * tick positions to the single interval QSlider can draw. On a repaint the button asks textArea
 * where the caption goes; the slider recomputes its interval after a change of marks or range.
 */
#include "platform/window/ControlWidgets.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <numeric>

WrappingButton::WrappingButton(QWidget* parent) : QPushButton(parent) {}

void WrappingButton::setTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

Qt::Alignment WrappingButton::textAlignment() const { return m_alignment; }

QRect WrappingButton::textArea() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A pressed or checked button moves its text by the style's shift, in step with the sunken
    // look.
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    return area;
}

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the button without a label; the text follows, wrapped.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.drawItemText(textArea(), static_cast<int>(m_alignment) | Qt::TextWordWrap, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::TicksBelow);
    setRange(0, 100);
    connect(this, &QAbstractSlider::rangeChanged, this, [this] { updateTickInterval(); });
    updateTickInterval();
}

bool TrackBar::addTic(int position) {
    if (position < minimum() || position > maximum()) return false;
    auto at = std::lower_bound(m_tics.begin(), m_tics.end(), position);
    // Keeps the list ascending and free of duplicates; a repeated mark still returns true.
    if (at == m_tics.end() || *at != position) m_tics.insert(at, position);
    updateTickInterval();
    return true;
}

void TrackBar::clearTics() {
    m_tics.clear();
    updateTickInterval();
}

// Range 0 to 100 with marks 20 and 50: gcd(100, 20) = 20, then gcd(20, 50) = 10, so ticks fall
// every 10. A mark at the minimum adds 0 and changes nothing. The floor of 1 covers an empty
// range, since QSlider takes 0 as leave to choose its own interval.
void TrackBar::updateTickInterval() {
    int interval = maximum() - minimum();
    for (int tic : m_tics) interval = std::gcd(interval, tic - minimum());
    setTickInterval(std::max(interval, 1));
}
