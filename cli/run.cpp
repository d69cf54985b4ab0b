#include "cli/run.hpp"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cli/command.hpp"
#include "cli/console_log.hpp"
#include "cli/edit_outputs.hpp"
#include "cli/image_reader.hpp"
#include "cli/output_file.hpp"
#include "cli/program.hpp"
#include "cli/qt_command.hpp"
#include "cli/text_table.hpp"
#include "remap/emip_writer.h"
#include "remap/grfw_logger.h"
#include "remap/mech_rename.h"
#include "remap/open_job.h"

namespace cli {
namespace {

struct RunArguments {
    QStringList jobFiles;
    // Empty: each job's bundle goes where the job says.
    QString bundleOutDir;
    unsigned jobs = 1;
    QString logFile;
};

// Jobs that run at once take and free the same large blocks over and
// over (decoded bundle blocks, packages). Served from the heap and kept
// there when freed, rather than mapped for each and unmapped after, they are
// faulted in once instead of once per job, and the threads of the jobs do
// not queue for the process's memory map.
void keepFreedMemoryForTheNextJob() {
    constexpr int LargestHeapBlock = 32 << 20;  // glibc's upper bound for the threshold
    constexpr int KeptFreeMemory = 1 << 30;
    ::mallopt(M_MMAP_THRESHOLD, LargestHeapBlock);
    ::mallopt(M_TRIM_THRESHOLD, KeptFreeMemory);
}

// The cores this process may run on (as taskset limits them), at least 1.
unsigned coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned jobsOf(const QString& text) {
    bool ok = false;
    const uint jobs = text.toUInt(&ok);
    if (!ok || jobs == 0) throw UsageError("--jobs '" + text.toStdString() + "': give a whole number from 1 up");
    return jobs;
}

std::optional<RunArguments> parseArguments(const QStringList& arguments, std::ostream& out) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs each job (a .graftwell file saved by the window or by remap --save-job) as the window opens it: loads "
        "its bundles with its options, makes its hand changes again and writes its package and/or its patched "
        "bundle. Several jobs run at once; a summary table follows.");
    parser.addPositionalArgument("JOB", "The jobs to run.", "JOB...");
    parser.addOptions({
        {"bundle-out-dir",
         "Write each job's patched bundle into DIR, under the donor bundle's file name (as Write Bundle proposes), "
         "instead of where the job says; a job without a bundle output gets one there too.",
         "DIR"},
        {"jobs", "Run up to N jobs at once (default: the cores the program may run on).", "N"},
        {"log", "Write the jobs' log records to FILE, each led by its job's name.", "FILE"},
    });
    parser.addOption({{"h", "help"}, "Show this help."});
    if (!parser.parse(QStringList{"graftwell-cli run"} + arguments)) throw UsageError(parser.errorText().toStdString());
    if (parser.isSet("help")) {
        out << helpWithoutUsageLine(parser).toStdString();
        return std::nullopt;
    }
    RunArguments options;
    options.jobFiles = parser.positionalArguments();
    if (options.jobFiles.isEmpty()) throw UsageError("give at least one job file");
    options.bundleOutDir = parser.value("bundle-out-dir");
    if (parser.isSet("bundle-out-dir") && !QFileInfo(options.bundleOutDir).isDir())
        throw UsageError("--bundle-out-dir '" + options.bundleOutDir.toStdString() + "' is no folder");
    options.jobs = parser.isSet("jobs") ? jobsOf(parser.value("jobs")) : coresAvailable();
    options.logFile = parser.value("log");
    return options;
}

// Passes every record on to the program's log, led by the job's name, so
// that the records of jobs run at once can be told apart.
class JobLog final : public RemapLog {
public:
    JobLog(RemapLog& log, const QString& job) : m_log(log), m_lead(QStringLiteral("[%1] ").arg(job)) {}

protected:
    void record(QtMsgType level, const QString& message, const std::source_location& where) override {
        m_log.log(level, m_lead + message, where);
    }
    void recordFailure(const QString& heading, const std::exception& failure,
                       const std::source_location& where) override {
        m_log.failure(m_lead + heading, failure, where);
    }

private:
    RemapLog& m_log;
    QString m_lead;
};

// One job of the run: what it asks for, then what it gave.
struct JobRun {
    QString file;
    QString name;
    std::optional<Job> job;
    // Where the outputs go; empty for none of that kind.
    QString packageFile;
    QString bundleFile;
    // Set once the job has ended (or could not start).
    int status = 0;
    std::string result;
    int edits = 0;
    QStringList warnings;
    QStringList written;
    // What the job said on standard error (with --verbose, its records too).
    std::string messages;
};

// The bundle's path under --bundle-out-dir: the donor's file name in DIR,
// renamed as a job with a new mech's name renames the bundle (the game's
// bundle files bear their bundles' names).
QString bundleInFolder(const QString& folder, const Job& job) {
    const QString donorName = QFileInfo(job.request.donorBundle).fileName();
    return QDir(folder).filePath(job.rename ? renamedBundleName(donorName, *job.rename) : donorName);
}

// The job's file, read; outputs set. A job that cannot be read, or lacks a
// bundle to load or an output, has ended with its status.
JobRun prepared(const QString& file, const QString& bundleOutDir) {
    JobRun run;
    run.file = file;
    run.name = jobName(file);
    try {
        run.job = readJob(file);
    } catch (const std::exception& failure) {
        run.status = FailureStatus;
        run.result = "not read: " + QString::fromStdString(cairn::explain_failure(failure)).trimmed().toStdString();
        return run;
    }
    for (const auto& [input, path] : {std::pair{"parts bundle", run.job->request.partsBundle},
                                      std::pair{"donor bundle", run.job->request.donorBundle}})
        if (path.isEmpty()) {
            run.status = UsageStatus;
            run.result = std::string("names no ") + input + ": choose one in the window and save the job again";
            return run;
        }
    run.packageFile = run.job->packageFile.isEmpty() ? QString() : packagePath(run.job->packageFile);
    run.bundleFile = bundleOutDir.isEmpty() ? run.job->bundleFile : bundleInFolder(bundleOutDir, *run.job);
    if (run.packageFile.isEmpty() && run.bundleFile.isEmpty()) {
        run.status = UsageStatus;
        run.result = "names no output: save it with a package or a bundle, or give --bundle-out-dir";
    }
    return run;
}

QString absoluteClean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// UsageError when two jobs would write one file: run at once, one would
// take the other's place.
void checkDistinctOutputs(const std::vector<JobRun>& runs) {
    QHash<QString, QString> writer;
    for (const JobRun& run : runs) {
        if (!run.job || run.status != 0) continue;
        for (const QString& output : {run.packageFile, run.bundleFile}) {
            if (output.isEmpty()) continue;
            const QString key = absoluteClean(output);
            if (writer.contains(key))
                throw UsageError("the jobs '" + writer.value(key).toStdString() + "' and '" + run.file.toStdString() +
                                 "' would both write '" + output.toStdString() + "'");
            writer.insert(key, run.file);
        }
    }
}

// Ends `run` with `status` and `result` when its outputs cannot be
// written, before anything is loaded.
bool outputsWritable(JobRun& run) {
    const LoadRequest& inputs = run.job->request;
    try {
        for (const QString& output : {run.packageFile, run.bundleFile}) {
            if (output.isEmpty()) continue;
            check_output_file("the output", output);
            for (const auto& [input, path] :
                 {std::pair{"parts bundle", inputs.partsBundle}, std::pair{"donor bundle", inputs.donorBundle},
                  std::pair{"blank mesh file", inputs.blankFile}})
                check_not_input("the output", output, input, path);
        }
        return true;
    } catch (const UsageError& wrong) {
        run.status = UsageStatus;
        run.result = std::string("not run: ") + wrong.what();
    } catch (const std::exception& unwritable) {
        run.status = OutputNotWrittenStatus;
        run.result = "not run: " + QString::fromStdString(cairn::explain_failure(unwritable)).trimmed().toStdString();
    }
    return false;
}

const char* failedLoad(LoadResult::Code code) {
    switch (code) {
    case LoadResult::DonorFailed: return "donor failed";
    case LoadResult::PartsFailed: return "parts failed";
    case LoadResult::Failed:
    case LoadResult::Success: break;
    }
    return "failed";
}

// Shows one line per job on a terminal, each rewritten in place as its job
// goes on; elsewhere, each progress text as a line of its own.
class ProgressLines {
public:
    ProgressLines(std::ostream& out, bool terminal, const std::vector<JobRun>& runs)
        : m_out(out), m_terminal(terminal) {
        for (const JobRun& run : runs) m_names.push_back(cairn::escaped(run.name.toStdString()));
        if (!m_terminal) return;
        for (std::size_t at = 0; at < runs.size(); ++at)
            m_out << m_names[at] << ": " << (runs[at].status ? runs[at].result : "waiting") << '\n';
        m_out.flush();
    }

    void show(std::size_t job, const std::string& text) {
        const std::lock_guard lock(m_mutex);
        const std::string line = m_names[job] + ": " + cairn::escaped(text);
        if (!m_terminal) {
            m_out << line << '\n';
            return;
        }
        // Up to the job's line, rewrite it, and back down below the last.
        const std::size_t up = m_names.size() - job;
        m_out << "\x1b[" << up << "A\r\x1b[2K" << line << "\x1b[" << up << "B\r";
        m_out.flush();
    }

private:
    std::ostream& m_out;
    bool m_terminal;
    std::vector<std::string> m_names;
    std::mutex m_mutex;
};

// Runs one job as the window would: opens it, then writes its outputs.
void runJob(JobRun& run, RemapLog& programLog, bool verbose, const std::function<void(const QString&)>& progress) {
    const Job& job = *run.job;
    std::ostringstream messages;
    JobLog jobLog(programLog, run.name);
    ConsoleLog log(jobLog, messages, verbose);
    emipformat::PackageInfo package;
    try {
        package = jobPackageInfo(job);
    } catch (const cairn::FormatError& outside) {
        run.status = UsageStatus;
        run.result = std::string("not run: the game folder: ") + outside.what();
        return;
    }
    // Nothing stops the tool's load, so it always gives a result.
    const OpenedJob opened = *openJob(job, log, progress);
    run.warnings = opened.load.warnings;
    if (opened.load.code != LoadResult::Success) {
        run.status = opened.load.code;
        run.result = std::string(failedLoad(opened.load.code)) + ": " + opened.load.failureCause.toStdString();
        run.messages = messages.str();
        return;
    }
    const JobReplay& replay = *opened.replay;
    run.warnings += replay.warnings;
    run.edits = int(replay.editList.edits.size());
    EditList editList = replay.editList;
    if (!replay.texturePairing.folder.isEmpty()) {
        TextureEdits made = textureEdits(replay.texturePairing, *opened.load.donorInventory, *editList.assetName,
                                         module_image_reader(), log);
        editList.textureEdits = std::move(made.edits);
        run.warnings += made.warnings;
    }
    bool allWritten = true;
    for (const auto& [path, write] : std::initializer_list<std::pair<QString, std::function<OutputWritten()>>>{
             {run.packageFile,
              [&] { return writePackage(editList, opened.load.donorPath, run.packageFile, package, job.rename, log); }},
             {run.bundleFile, [&] {
                  return writeBundle(editList, opened.load.donorPath, run.bundleFile, job.compression, job.rename, log);
              }}}) {
        if (path.isEmpty()) continue;
        progress(QStringLiteral("writing %1").arg(QFileInfo(path).fileName()));
        const OutputWritten written = write();
        messages << written.message;
        if (written.written) run.written << path;
        allWritten = allWritten && written.written;
    }
    messages << packageOnlyRenameNotice(job.rename, run.packageFile, run.bundleFile);
    run.messages = messages.str();
    run.status = allWritten ? 0 : OutputNotWrittenStatus;
    QStringList notes;
    if (!replay.notApplied.isEmpty())
        notes << (replay.notApplied.size() == 1
                      ? QStringLiteral("1 hand change not applied")
                      : QStringLiteral("%1 hand changes not applied").arg(replay.notApplied.size()));
    if (replay.donorChange) notes << QStringLiteral("donor changed");
    run.result = allWritten ? "done" : "not written";
    if (!notes.isEmpty()) run.result += ": " + notes.join(QStringLiteral(", ")).toStdString();
}

// A path as the table shows it: from the working directory when it lies
// below it, else as it is.
std::string shownPath(const QString& path) {
    const QString absolute = absoluteClean(path);
    const QString here = QDir::cleanPath(QDir::currentPath()) + '/';
    return cairn::escaped((absolute.startsWith(here) ? absolute.mid(here.size()) : absolute).toStdString());
}

void printSummary(const std::vector<JobRun>& runs, std::ostream& out) {
    TextTable table(
        {{"Job"}, {"Edits", TextTable::Align::Right}, {"Warnings", TextTable::Align::Right}, {"Outputs"}, {"Result"}});
    for (const JobRun& run : runs) {
        std::string shown;
        for (const QString& path : run.written) shown += (shown.empty() ? "" : ", ") + shownPath(path);
        table.add_row({cairn::escaped(run.name.toStdString()), std::to_string(run.edits),
                       std::to_string(run.warnings.size()), shown.empty() ? "-" : shown, cairn::escaped(run.result)});
    }
    table.print(out);
}

// Each job's messages and warnings, led by its name; nothing for a job
// without any.
void printJobMessages(const std::vector<JobRun>& runs, std::ostream& err) {
    for (const JobRun& run : runs) {
        if (run.messages.empty() && run.warnings.isEmpty()) continue;
        const std::string name = cairn::escaped(run.name.toStdString());
        err << "== " << name << '\n' << run.messages;
        if (run.warnings.isEmpty()) continue;
        err << run.warnings.size() << (run.warnings.size() == 1 ? " warning:\n" : " warnings:\n");
        // A warning of several lines (the donor's change) keeps its lines.
        for (const QString& warning : run.warnings)
            for (const QString& line : warning.split('\n')) err << cairn::escaped(line.toStdString()) << '\n';
    }
}

}  // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool verbose) {
    const QtArguments arguments(args);
    const std::optional<RunArguments> options = parseArguments(arguments.words(), out);
    if (!options) return 0;

    keepFreedMemoryForTheNextJob();
    std::vector<JobRun> runs;
    for (const QString& file : options->jobFiles) runs.push_back(prepared(file, options->bundleOutDir));
    checkDistinctOutputs(runs);
    for (JobRun& run : runs)
        if (run.status == 0) outputsWritable(run);

    const std::unique_ptr<GrfwLogger> logger = openCommandLog(options->logFile, err);
    const bool terminal = &out == &std::cout && ::isatty(STDOUT_FILENO);
    ProgressLines progress(out, terminal, runs);
    std::atomic<std::size_t> next = 0;
    const auto worker = [&] {
        for (std::size_t at; (at = next++) < runs.size();) {
            if (runs[at].status != 0) continue;
            runJob(runs[at], *logger, verbose,
                   [&progress, at](const QString& text) { progress.show(at, text.toStdString()); });
            progress.show(at, runs[at].result);
        }
    };
    {
        std::vector<std::jthread> workers;
        for (unsigned n = 0; n < std::min<std::size_t>(options->jobs, runs.size()); ++n) workers.emplace_back(worker);
    }
    printSummary(runs, out);
    printJobMessages(runs, err);
    int worst = 0;
    for (const JobRun& run : runs) worst = std::max(worst, run.status);
    return worst;
}

}  // namespace cli
