// The load benchmarks' inputs: two mech-like bundles of about 30 MB each
// with LZ4HC blocks (a parts bundle and a donor bundle with weapon
// prefabs) and a blank mesh file, written into a folder.
#pragma once

#include <QString>

#include "remap/load_worker.h"

struct LoadInputs {
    // The three files, as a load of them is asked for.
    LoadRequest request;
    // The bytes of both bundle files, and of the serialized meshes they hold.
    double fileBytes = 0;
    double meshBytes = 0;
};

// The load of the three files in `folder`.
LoadRequest loadRequestIn(const QString& folder);
// Writes the three files into `folder`.
LoadInputs makeLoadInputs(const QString& folder);
