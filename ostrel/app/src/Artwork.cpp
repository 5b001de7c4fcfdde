/*
 * Draws the viewer's pictures with QPainter instead of loading image files. drawIcon paints one
 * picture on a 64-unit grid at any pixel size; OSTREL_ProgramIcon builds it once at six sizes into
 * a cached QIcon, and OSTREL_Logo puts the 64-pixel version beside the name and a tagline on the
 * same gradient. All of them share the four palette colours below.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

const QColor kDeep(0x1B, 0x5E, 0x4F);
const QColor kLight(0x2F, 0x8F, 0x76);
const QColor kPaper(0xEE, 0xF3, 0xF1);
const QColor kLens(0xFF, 0xC8, 0x3D);

// A page of hex rows under a magnifier, on a 64 x 64 grid scaled to the size asked for.
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // For example a 16-pixel icon scales by 0.25, so the 60-unit backdrop becomes 15 pixels.
    painter.scale(size / 64.0, size / 64.0);

    QLinearGradient background(0, 0, 0, 64);
    background.setColorAt(0, kLight);
    background.setColorAt(1, kDeep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    painter.setBrush(kPaper);
    painter.drawRoundedRect(QRectF(10, 10, 34, 42), 3, 3);
    if (size >= 24) {  // rows of items, too fine below 24 pixels
        // Five rows of three items: x runs from 14 to 38 and y from 15 to 46, inside the page at
        // 10..44 by 10..52.
        painter.setBrush(kDeep);
        for (int row = 0; row < 5; ++row)
            for (int item = 0; item < 3; ++item)
                painter.drawRect(QRectF(14 + item * 9, 15 + row * 7, 6, 3));
    }
    // The handle is drawn before the lens, so the lens ring covers its inner end.
    painter.setPen(QPen(QColor(0x5A, 0x40, 0x00), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(44, 44), QPointF(56, 56));
    painter.setPen(QPen(kLens, 4));
    // Translucent white, so the rows under the lens still show through.
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(36, 36), 11, 11);
    return pixmap;
}

}  // namespace

QIcon OSTREL_ProgramIcon()
{
    // A function-local static is built once, on the first call, and every later call returns the
    // same icon.
    static const QIcon icon = [] {
        QIcon drawn;
        for (const int size : {16, 24, 32, 48, 64, 128})
            drawn.addPixmap(drawIcon(size));
        return drawn;
    }();
    return icon;
}

QPixmap OSTREL_Logo()
{
    QPixmap pixmap(209, 98);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 98);
    background.setColorAt(0, kLight);
    background.setColorAt(1, kDeep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    // Inset by one pixel so the antialiased rounded edge is not cut off at the pixmap border.
    painter.drawRoundedRect(pixmap.rect().adjusted(1, 1, -1, -1), 10, 10);
    // (98 - 64) / 2 = 17 centres the icon vertically; the text starts at 84, right of the icon's
    // edge at 76.
    painter.drawPixmap(12, 17, drawIcon(64));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(17);
    painter.setFont(font);
    painter.drawText(QRect(84, 14, 118, 40), Qt::AlignLeft | Qt::AlignVCenter, "Ostrel");
    font.setBold(false);
    font.setPointSize(9);
    painter.setFont(font);
    painter.drawText(QRect(84, 52, 118, 32), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, "Live target memory");
    return pixmap;
}
