#include "remap.hpp"

#include <QCommandLineParser>
#include <QTextStream>

#include <nlohmann/json.hpp>

#include <iostream>

#include "bkprocessor.h"
#include "grfwlog.h"

namespace {

constexpr int PackageNotWritten = 4;

struct RemapOptions {
    LoadRequest request;
    QString outFile;
    QString logFile;
    bool dryRun = false;
    bool json = false;
};

// Parses the words after "remap"; prints usage and returns nothing when
// they are incomplete or unknown.
std::optional<RemapOptions> parseOptions(const QStringList& arguments) {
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
    if (!parser.parse(QStringList{"graftwell-cli remap"} + arguments)) {
        std::cerr << parser.errorText().toStdString() << "\n\n" << parser.helpText().toStdString();
        return std::nullopt;
    }
    if (parser.isSet("help")) {
        std::cout << parser.helpText().toStdString();
        return std::nullopt;
    }
    QStringList missing;
    for (const char* required : {"parts", "donor", "blank"})
        if (!parser.isSet(required)) missing << QStringLiteral("--%1").arg(required);
    if (!parser.isSet("dry-run") && !parser.isSet("out")) missing << QStringLiteral("--out (or --dry-run)");
    if (!missing.isEmpty()) {
        std::cerr << "Missing " << missing.join(", ").toStdString() << "\n\n" << parser.helpText().toStdString();
        return std::nullopt;
    }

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

void printTable(const QList<ObjectData>& edits) {
    int donorWidth = int(std::string_view("Donor mesh").size());
    int newWidth = int(std::string_view("New mesh").size());
    for (const ObjectData& edit : edits) {
        donorWidth = std::max(donorWidth, int(edit.origName.size()));
        newWidth = std::max(newWidth, int(edit.name.size()));
    }
    QTextStream out(stdout);
    out << QStringLiteral("%1  %2  %3\n").arg("Donor mesh", -donorWidth).arg("New mesh", -newWidth).arg("Path ID");
    for (const ObjectData& edit : edits)
        out << QStringLiteral("%1  %2  %3\n").arg(edit.origName, -donorWidth).arg(edit.name, -newWidth).arg(edit.id);
    out << edits.size() << (edits.size() == 1 ? " edit\n" : " edits\n");
}

void printJson(const QList<ObjectData>& edits) {
    nlohmann::json list = nlohmann::json::array();
    for (const ObjectData& edit : edits) {
        list.push_back({{"donor", edit.origName.toStdString()},
                        {"new", edit.name.toStdString()},
                        {"path_id", edit.id},
                        {"type_id", edit.type},
                        {"data_length", edit.data.size()}});
    }
    std::cout << nlohmann::json{{"edits", list}}.dump(2) << '\n';
}

}  // namespace

int runRemap(const QStringList& arguments) {
    const std::optional<RemapOptions> options = parseOptions(arguments);
    if (!options) return 2;

    std::unique_ptr<GrfwLogger> logger;
    try {
        logger = std::make_unique<GrfwLogger>(options->logFile);
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << '\n';
        return 2;
    }
    logger->echoCriticalToStandardError();
    BkProcessor worker(*logger);
    int result = BkProcessor::Failed;
    QObject::connect(&worker, &BkProcessor::BundleLoadDone, [&result](int code) { result = code; });
    QObject::connect(&worker, &BkProcessor::BkUpdate,
                     [](const QString& text) { std::cerr << text.toStdString() << '\n'; });
    worker._loadBundles(options->request);
    if (result != BkProcessor::Success) {
        std::cerr << explainResult(result) << '\n';
        return result;
    }

    const QList<ObjectData>& edits = worker.emipGen->editToWrite;
    if (options->json) printJson(edits);
    else printTable(edits);
    if (options->dryRun) return result;

    try {
        worker.emipGen->setOutFile(options->outFile);
        worker.emipGen->writeEmipFile(options->request.DonorBundle);
    } catch (const std::exception& failure) {
        std::cerr << "The package could not be written: " << failure.what() << '\n';
        return PackageNotWritten;
    }
    std::cerr << "Wrote " << worker.emipGen->outFile->toStdString() << '\n';
    return result;
}
