// Reads an EMIP package of the layout the package writer produces (also one
// that another tool wrote in that layout): the donor bundle it names, the
// asset file it edits and the new data of each object.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "remap/edit_list.h"
#include "remap/emip_format.h"

struct EmipEdit {
    qint64 pathId = 0;
    qint32 typeId = 0;
    QByteArray data;
};

struct EmipPackage {
    // The mod's texts and the donor bundle's path as recorded (absolute on
    // the machine that made it, or relative to a game folder).
    emipformat::PackageInfo info;
    // The asset file inside the bundle, as stored (UTF-8).
    QByteArray assetName;
    // In package order.
    QList<EmipEdit> edits;

    // The package as an edit list for its asset file, in package order. A
    // package records no mesh names, so the edits carry none.
    EditList editList() const;
};

// Reads the package at `path`. FileError when it cannot be read; FormatError
// when it is no EMIP package or ends early (every length is checked against
// the bytes that remain before anything is reserved for it); UnsupportedError
// when it is an EMIP package of another layout.
EmipPackage readEmipPackage(const QString& path);
// The same from `device`, open for reading at its start, whose whole content
// is the package; `name` names it in messages.
EmipPackage readEmipPackage(QIODevice& device, const QString& name);
