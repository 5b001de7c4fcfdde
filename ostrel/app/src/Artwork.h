// The memory viewer's pictures, drawn in code: the program icon and the
// picture the empty main window shows.
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon OSTREL_ProgramIcon();
// 209 x 98 pixels.
QPixmap OSTREL_Logo();
