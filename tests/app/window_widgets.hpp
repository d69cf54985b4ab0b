// The main window's widgets, found by their object names.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QTableView>
#include <QWidget>

#include <stdexcept>

// Looks a child up by name and type at any depth under the window and throws when there is none,
// so callers need no null check.
template <class Widget>
Widget* child(const QWidget& window, const QString& objectName) {
    Widget* found = window.findChild<Widget*>(objectName);
    if (!found) throw std::logic_error("the window has no widget '" + objectName.toStdString() + "'");
    return found;
}
