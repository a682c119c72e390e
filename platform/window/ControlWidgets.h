#pragma once
// The two Qt widgets the form needs beyond Qt's own: a push button whose text wraps inside
// it, and a slider that keeps the tick marks it was given.

#include <QPushButton>
#include <QSlider>

#include <vector>

// Looks like a QPushButton; its text() is word-wrapped into the button and aligned as given.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(QWidget* parent = nullptr);
    void setTextAlignment(Qt::Alignment alignment);
    Qt::Alignment textAlignment() const;
    // Where the text is drawn, in the button's coordinates.
    QRect textArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Alignment m_alignment = Qt::AlignCenter;
};

// A horizontal slider with tick marks at the positions set and at both ends of its range.
// QSlider draws ticks only at a fixed interval from the minimum, so the interval is the
// largest one that meets every mark.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent = nullptr);
    // False (and no mark) for a position outside the range.
    bool addTic(int position);
    void clearTics();
    // The marks set, ascending, without the end marks.
    const std::vector<int>& tics() const { return m_tics; }

private:
    void updateTickInterval();
    std::vector<int> m_tics;
};
