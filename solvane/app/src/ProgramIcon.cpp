/*
 * Draws the program's icon with QPainter at six sizes and gathers them into one QIcon, which is
 * built on the first call and returned on every later call.
 */
#include "ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

// Drawn on a 64 x 64 grid, scaled to the size asked for.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 64-unit grid onto the pixmap, so at 16 pixels each unit is a quarter pixel.
    painter.scale(size / 64.0, size / 64.0);

    QLinearGradient background(0, 0, 0, 64);
    background.setColorAt(0, QColor(0x2E, 0x6D, 0xA4));
    background.setColorAt(1, QColor(0x1F, 0x4E, 0x79));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The chip: a body with four pins on either side (too fine below 24 pixels).
    if (size >= 24) {
        painter.setBrush(QColor(0xB8, 0xC2, 0xCE));
        // Pins are drawn before the body, whose outline then covers their inner ends: the left
        // pins reach x 17, the right pins start at 47, and the body spans 16 to 48.
        for (int pin = 0; pin < 4; ++pin) {
            painter.drawRect(QRectF(9, 18 + pin * 8, 8, 4));
            painter.drawRect(QRectF(47, 18 + pin * 8, 8, 4));
        }
    }
    painter.setPen(QPen(QColor(0x0F, 0x2A, 0x44), 2));
    painter.setBrush(QColor(0xE4, 0xE9, 0xEF));
    painter.drawRoundedRect(QRectF(16, 13, 32, 38), 3, 3);

    // The bolt.
    const QPolygonF bolt({{35, 12}, {22, 34}, {30, 34}, {26, 53}, {43, 28}, {34, 28}, {40, 12}});
    painter.setPen(QPen(QColor(0x8A, 0x5A, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0xC8, 0x3D));
    // Drawn last, the bolt lies over the body and reaches just past its top and bottom edges.
    painter.drawPolygon(bolt);
    return pixmap;
}

}  // namespace

QIcon SOLVANE_ProgramIcon()
{
    // The lambda runs once to initialise the static, and QIcon chooses among the added pixmaps for
    // each requested size.
    static const QIcon icon = [] {
        QIcon drawn;
        for (const int size : {16, 24, 32, 48, 64, 128})
            drawn.addPixmap(drawIcon(size));
        return drawn;
    }();
    return icon;
}
