// The inputs of the bundle-writing benchmark: a donor bundle of about 100 MB
// of mech meshes in LZ4HC blocks, as the engine writes it, and a package
// that replaces a fifth of its meshes with meshes of other sizes.
#pragma once

#include <QString>

struct WriteInputs {
    QString donor;
    QString package;
    // Decoded size of the donor's data.
    double donorBytes = 0;
};

// Writes donor.bundle and patch.emip into `directory`.
WriteInputs makeWriteInputs(const QString& directory);
