#include "cli/remap.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>

#include "remap/load_worker.h"
#include "cli/command.hpp"
#include "cli/text_table.hpp"
#include "remap/log.h"

namespace cli {
namespace {

constexpr int PackageNotWritten = 4;

struct RemapOptions {
    LoadRequest request;
    QString outFile;
    QString logFile;
    bool dryRun = false;
    bool json = false;
};

// Parses the words after "remap"; UsageError when they are incomplete or
// unknown. Returns nothing after printing the help text for --help.
std::optional<RemapOptions> parseOptions(const QStringList& arguments, std::ostream& out) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Pairs the donor bundle's meshes with the parts bundle's meshes, exactly as the window's Load Assets "
        "does, prints the edits and writes the EMIP package.");
    parser.addOptions({
        {"parts", "The parts bundle (your model).", "P"},
        {"donor", "The donor bundle (the mech to replace).", "D"},
        {"blank", "The blank mesh file (raw serialized Mesh data).", "B"},
        {"out", "The EMIP package to write (\".emip\" is added when missing).", "FILE.emip"},
        {"blank-explodes", "Blank Explodes on."},
        {"no-body", "Import Mech Body off."},
        {"no-weapons", "Import Weapons off."},
        {"no-base-dmg", "Use Base for Dmg Parts off."},
        {"alt-weapon-matches", "Alternative Weapon Matches on."},
        {"blackjack-mode", "Damm BlackJack Mode on."},
        {"blank-unmatched-weapons", "Blank Unmatched Weapons on."},
        {"dry-run", "Print the edits without writing the package."},
        {"json", "Print the edits as JSON."},
        {"log", "Write the log records to FILE.", "FILE"},
    });
    parser.addHelpOption();
    if (!parser.parse(QStringList{"graftwell-cli remap"} + arguments))
        throw UsageError(parser.errorText().toStdString() + "\n\n" + parser.helpText().toStdString());
    if (parser.isSet("help")) {
        out << parser.helpText().toStdString();
        return std::nullopt;
    }
    QStringList missing;
    for (const char* required : {"parts", "donor", "blank"})
        if (!parser.isSet(required)) missing << QStringLiteral("--%1").arg(required);
    if (!parser.isSet("dry-run") && !parser.isSet("out")) missing << QStringLiteral("--out (or --dry-run)");
    if (!missing.isEmpty())
        throw UsageError("missing " + missing.join(", ").toStdString() + "\n\n" + parser.helpText().toStdString());

    RemapOptions options;
    LoadRequest& r = options.request;
    r.PartsBundle = parser.value("parts");
    r.DonorBundle = parser.value("donor");
    r.BlankFile = parser.value("blank");
    // The window's check-box defaults, changed by the switches.
    r.BlankExplodes = parser.isSet("blank-explodes");
    r.ApplyBody = !parser.isSet("no-body");
    r.Applyweapons = !parser.isSet("no-weapons");
    r.BaseDmgParts = !parser.isSet("no-base-dmg");
    r.AltWeaponPattern = parser.isSet("alt-weapon-matches");
    r.hbsWhyMode = parser.isSet("blackjack-mode");
    r.blankUnmatchedWeapons = parser.isSet("blank-unmatched-weapons");
    options.outFile = parser.value("out");
    options.logFile = parser.value("log");
    options.dryRun = parser.isSet("dry-run");
    options.json = parser.isSet("json");
    return options;
}

const char* explainResult(int code) {
    switch (code) {
    case BkProcessor::Failed: return "The remap failed, or the blank mesh file could not be read (above).";
    case BkProcessor::DonorFailed: return "The donor bundle could not be loaded (above).";
    case BkProcessor::PartsFailed: return "The parts bundle could not be loaded (above).";
    default: return "";
    }
}

void printTable(const QList<ObjectData>& edits, std::ostream& out) {
    TextTable table({{"Donor mesh"}, {"New mesh"}, {"Path ID", TextTable::Align::Right}});
    for (const ObjectData& edit : edits)
        table.add_row({edit.origName.toStdString(), edit.name.toStdString(), std::to_string(edit.id)});
    table.print(out);
    out << edits.size() << (edits.size() == 1 ? " edit\n" : " edits\n");
}

void printJson(const QList<ObjectData>& edits, std::ostream& out) {
    nlohmann::json list = nlohmann::json::array();
    for (const ObjectData& edit : edits) {
        list.push_back({{"donor", edit.origName.toStdString()},
                        {"new", edit.name.toStdString()},
                        {"path_id", edit.id},
                        {"type_id", edit.type},
                        {"data_length", edit.data.size()}});
    }
    out << nlohmann::json{{"edits", list}}.dump(2) << '\n';
}

}  // namespace

int remap(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    // Qt's argument parser and the worker's signals want an application
    // object; the tool has none of its own.
    int appArgc = 1;
    char appName[] = "graftwell-cli";
    char* appArgv[] = {appName, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance()) app.emplace(appArgc, appArgv);

    QStringList arguments;
    for (std::string_view arg : args) arguments << QString::fromUtf8(arg.data(), int(arg.size()));
    const std::optional<RemapOptions> options = parseOptions(arguments, out);
    if (!options) return 0;

    std::unique_ptr<GrfwLogger> logger;
    try {
        logger = std::make_unique<GrfwLogger>(options->logFile);
    } catch (const std::exception& failure) {
        throw UsageError(failure.what());
    }
    logger->echoCriticalToStandardError();
    BkProcessor worker(*logger);
    int result = BkProcessor::Failed;
    QObject::connect(&worker, &BkProcessor::BundleLoadDone, [&result](int code) { result = code; });
    QObject::connect(&worker, &BkProcessor::BkUpdate,
                     [&err](const QString& text) { err << text.toStdString() << '\n'; });
    worker._loadBundles(options->request);
    if (result != BkProcessor::Success) {
        err << explainResult(result) << '\n';
        return result;
    }

    const QList<ObjectData>& edits = worker.emipGen->editToWrite;
    if (options->json)
        printJson(edits, out);
    else
        printTable(edits, out);
    if (options->dryRun) return result;

    try {
        worker.emipGen->setOutFile(options->outFile);
        worker.emipGen->writeEmipFile(options->request.DonorBundle);
    } catch (const std::exception& failure) {
        err << "The package could not be written: " << failure.what() << '\n';
        return PackageNotWritten;
    }
    err << "Wrote " << worker.emipGen->outFile->toStdString() << '\n';
    return result;
}

}  // namespace cli
