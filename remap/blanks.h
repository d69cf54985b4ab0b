// Where the blanks of one load come from, for the remap rules and for
// blanking by hand alike, so that a donor mesh blanked by hand gets the very
// blank the load would have given it.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <optional>

#include "remap/edit_list.h"

class Inventory;

struct BlankOrigin {
    // The blank mesh file's bytes, the same for every donor mesh, and the
    // warnings about the file; none when no file was given.
    std::optional<QByteArray> fileData;
    QStringList fileWarnings;
    // Without a file: the donor inventory, which made each mesh's own blank
    // while it loaded (InventoryOptions::makeBlanks).
    std::shared_ptr<const Inventory> donor;
};

// The blanks of `origin`. A generated blank that could not be made fails
// with why (the generator's failure).
BlankSource blanksOf(BlankOrigin origin);
