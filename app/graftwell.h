// The main window of Graftwell: three path fields with Browse buttons, seven
// options, Load Assets and Generate EMIP, and the remap table. Loads run in
// a worker thread; the window reaches the worker only through queued signals.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

#include "ui_emipgen.h"

class QApplication;
class QLineEdit;
class BkProcessor;
class GrfwLogger;
class RemapTableModel;
class RemapProxyModel;

inline constexpr char STR_VERSION[] = GRAFTWELL_VERSION_TEXT;

// Opens the log at `path` (truncating it) and writes the banner record.
// Fails with cairn::FileError when the file cannot be opened.
std::unique_ptr<GrfwLogger> startLog(const QString& path);

// How the window talks to the user through dialogs. Tests replace these so
// that no real dialog opens.
struct Dialogs {
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir)> open;
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> save;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> critical;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> about;

    static Dialogs native();
};

class Graftwell : public QMainWindow, public Ui_EmipGeneUi {
    Q_OBJECT

public:
    Graftwell(QApplication& app, GrfwLogger& logger);
    ~Graftwell() override;

    void setDialogs(Dialogs replacement) { dialogs = std::move(replacement); }

    QApplication& qapp;
    QPointer<QProgressDialog> ProgressDialog;
    GrfwLogger& Logger;
    QString lastDir;
    RemapTableModel* dataModel = nullptr;
    RemapProxyModel* proxyModel = nullptr;
    QThread* bkThread = nullptr;
    // Lives in bkThread; deleted once the thread has finished.
    std::unique_ptr<BkProcessor> bkProcessor;

    void setSkin(const QString& styleName);
    void setFusionPalette();
    // The dark palette installed on the application.
    static QPalette darkPalette();
    // Whether a load has been requested and its result has not arrived yet.
    bool loadRunning() const { return loadRunning_; }

public slots:
    void selectParts();
    void selectDonor();
    void selectblank();
    void setDebugFlag();
    void _removeItem();
    void startBundleLoad();
    void bkUpdate(const QString& text);
    void bundleLoadFinished(int code);
    void writeEmip();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void pickFileInto(QLineEdit* field, const QString& caption);
    void setUpWorker();
    void setUpTable();
    void connectWorkflow();
    void showBusyDialog();
    // Stops a running load cooperatively and ends the worker thread.
    void endWorkerThread();

    Dialogs dialogs = Dialogs::native();
    bool loadRunning_ = false;
};
