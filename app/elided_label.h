// A one-line label that cuts its text in the middle when the label is too
// narrow for it, so that both ends of a long mesh name stay in sight; the
// whole text is then its tool tip. It asks for the width of a few letters
// only, so a long name never widens the window.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text as drawn: the whole text, or its two ends around "…".
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
