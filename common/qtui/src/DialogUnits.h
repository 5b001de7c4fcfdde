// Dialog layouts are given in dialog units: a quarter of the average
// character width horizontally and an eighth of the character height
// vertically, so they scale with the dialog font.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QWidget>

class DialogUnits {
public:
    explicit DialogUnits(const QWidget& widget)
        : charWidth_(widget.fontMetrics().averageCharWidth()), charHeight_(widget.fontMetrics().height())
    {
    }

    int x(int units) const { return units * charWidth_ / 4; }
    int y(int units) const { return units * charHeight_ / 8; }
    QRect rect(int left, int top, int width, int height) const { return {x(left), y(top), x(width), y(height)}; }

private:
    int charWidth_;
    int charHeight_;
};
