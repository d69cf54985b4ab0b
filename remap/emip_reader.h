// Reads an EMIP package of the layout the package writer produces (also one
// that another tool wrote in that layout): the donor bundle it names, the
// asset file it edits and the new data of each object.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "cairn/bundle_writer.hpp"

struct EmipEdit {
    qint64 pathId = 0;
    qint32 typeId = 0;
    QByteArray data;
};

struct EmipPackage {
    // The donor bundle's path as recorded (absolute on the machine that made it).
    QString donorPath;
    // The asset file inside the bundle, as stored (UTF-8).
    QByteArray assetName;
    // In package order.
    QList<EmipEdit> edits;

    // The edits as the bundle writer takes them; they view the edits' data, so
    // the package must outlive them.
    cairn::Replacements replacements() const;
};

// Reads the package at `path`. FileError when it cannot be read; FormatError
// when it is no EMIP package or ends early (every length is checked against
// the bytes that remain before anything is reserved for it); UnsupportedError
// when it is an EMIP package of another layout.
EmipPackage readEmipPackage(const QString& path);
