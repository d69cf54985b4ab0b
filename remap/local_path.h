// A path from the window's or the command line's text as the file system
// takes it: in the locale's encoding, as QFile opens it.
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

inline std::filesystem::path localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
