#pragma once

#include <QIcon>

namespace kestrin {

// The program's own icon, drawn at start so the program carries no image files.
QIcon ProgramIcon();

}  // namespace kestrin
