// graftwell-cli remap: runs the window's whole load (same inventories, rules,
// log records and result codes) without a window, prints the edit table and
// writes the package.
#pragma once

#include <QStringList>

// Exit status: the load's result code (0 to 3), or 4 when the package cannot
// be written. `arguments` are the words after "remap".
int runRemap(const QStringList& arguments);
