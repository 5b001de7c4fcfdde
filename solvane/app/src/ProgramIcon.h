// The program's icon (a flash chip struck by a bolt): the frame's, its child
// windows' and its dialogs', drawn at the sizes window managers ask for.
#pragma once

#include <QIcon>

QIcon SOLVANE_ProgramIcon();
