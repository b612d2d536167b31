#pragma once

#include <QIcon>

class QPainter;

namespace kestrin {

// The program's own icon, drawn at start so the program carries no image files.
QIcon ProgramIcon();

// Paints the icon into the square (0, 0, size, size). The installed icon files
// are painted by this same function, so the menus show what the window shows.
void PaintProgramIcon(QPainter& painter, qreal size);

}  // namespace kestrin
