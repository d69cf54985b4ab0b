// The main window of Graftwell: three path fields with Browse buttons, seven
// options, Load Assets and Generate EMIP, and the remap table.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>
#include <memory>

#include "ui_emipgen.h"

class QApplication;
class QLineEdit;
class GrfwLogger;
class RemapTableModel;
class RemapProxyModel;

inline constexpr char STR_VERSION[] = "1.1.4-20200807";

// Opens the log at `path` (truncating it) and writes the banner record.
// Fails with cairn::FileError when the file cannot be opened.
std::unique_ptr<GrfwLogger> startLog(const QString& path);

// How the window asks the user for files. Tests replace these so that no
// real dialog opens.
struct FileDialogs {
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir)> open;
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> save;

    static FileDialogs native();
};

class Graftwell : public QMainWindow, public Ui_EmipGeneUi {
    Q_OBJECT

public:
    Graftwell(QApplication& app, GrfwLogger& logger);

    void setFileDialogs(FileDialogs dialogs) { fileDialogs = std::move(dialogs); }

    QApplication& qapp;
    QPointer<QProgressDialog> ProgressDialog;
    GrfwLogger& Logger;
    QString lastDir;
    RemapTableModel* dataModel = nullptr;
    RemapProxyModel* proxyModel = nullptr;

    void setSkin(const QString& styleName);
    void setFusionPalette();
    // The dark palette installed on the application.
    static QPalette darkPalette();

public slots:
    void selectParts();
    void selectDonor();
    void selectblank();
    void setDebugFlag();
    void _removeItem();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pickFileInto(QLineEdit* field, const QString& caption);
    void setUpTable();

    FileDialogs fileDialogs = FileDialogs::native();
};
