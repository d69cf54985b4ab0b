/*
 * Runs the remap subcommand from its words to its exit status. The words are parsed into one
 * options value and the outputs are checked before the load, so a bad destination costs no loading
 * time. The load's edits are then copied, changed by the hand changes and joined by texture edits;
 * the report, the job and the written files all draw on that final list. The load's own list stays
 * as it was, because later steps compare the two. Reports go to `out`, while warnings, progress
 * and messages about written files go to `err`, so JSON output stays parseable.
 */
#include "cli/remap.hpp"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <ostream>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cli/command.hpp"
#include "cli/compression_option.hpp"
#include "cli/console_log.hpp"
#include "cli/edit_outputs.hpp"
#include "cli/hand_changes.hpp"
#include "cli/image_reader.hpp"
#include "cli/output_file.hpp"
#include "cli/qt_command.hpp"
#include "cli/rename_option.hpp"
#include "cli/program.hpp"
#include "cli/text_table.hpp"
#include "remap/bundle_export.h"
#include "remap/emip_writer.h"
#include "remap/load_options.h"
#include "remap/load.h"
#include "remap/grfw_logger.h"
#include "remap/job.h"
#include "remap/open_job.h"

namespace cli {
namespace {

// What the words after "remap" ask for.
struct RemapArguments {
    // What the load reads. The fields after it shape what is made of the load's result, and an
    // empty text among them means that the option was not given.
    LoadRequest request;
    QString outFile;
    QString bundleOut;
    emipformat::PackageInfo package;
    cairn::WriteCompression compression = cairn::WriteCompression::lz4hc;
    // --rename: the new mech's name, for the bundle and the package alike.
    std::optional<cairn::BundleRename> rename;
    QString logFile;
    // --package-path as given, for the job.
    QString gameFolder;
    // --save-job: where to write the job of this run; empty for none.
    QString saveJob;
    // --pair and --remove, made after the load in this order.
    QList<HandChange> handChanges;
    // Holds back the package and the bundle, but not the job of --save-job, which is still
    // written.
    bool dryRun = false;
    bool json = false;
};

// A switch that sets one option of the load to `value`, away from its
// default.
struct OptionSwitch {
    // Without the leading dashes, as QCommandLineParser takes and looks up its options.
    const char* name;
    // A pointer to member, so that one row serves both for setting the option and for finding its
    // help text.
    bool RemapOptions::*option;
    bool value;
};

// Both the parser's options and the reading of them loop over this table, so a new row is enough
// to add a switch. `value` is stored only when the switch is given: --no-body puts false in
// importBody, and without it the default of RemapOptions stands.
constexpr OptionSwitch OptionSwitches[] = {
    {"blank-explodes", &RemapOptions::blankExplodes, true},
    {"no-body", &RemapOptions::importBody, false},
    {"no-weapons", &RemapOptions::importWeapons, false},
    {"no-base-dmg", &RemapOptions::baseDmgParts, false},
    {"alt-weapon-matches", &RemapOptions::altWeaponMatches, true},
    {"blackjack-mode", &RemapOptions::blackJackMode, true},
    {"blank-unmatched-weapons", &RemapOptions::blankUnmatchedWeapons, true},
};

// What the switch does, in the words of the window's tooltip for the option:
// "Import Mech Body off: the body is left as it is."
QString switchHelp(const OptionSwitch& option) {
    // The text must describe the state the switch leads to, not the default: for no-weapons
    // `value` is false, so the help shows the label, "off" and the whenOff text.
    const LoadOptionText& text = loadOptionText(option.option);
    return QStringLiteral("%1 %2: %3")
        .arg(QString::fromUtf8(text.label), option.value ? QStringLiteral("on") : QStringLiteral("off"),
             QString::fromUtf8(option.value ? text.whenOn : text.whenOff));
}

// The package's optional fields; UsageError when the donor bundle lies
// outside the game folder given with --package-path.
emipformat::PackageInfo packageInfo(const QCommandLineParser& parser, const QString& donorBundle) {
    emipformat::PackageInfo info{.modName = parser.value("mod-name"),
                                 .author = parser.value("mod-author"),
                                 .description = parser.value("mod-description"),
                                 .recordedDonorPath = {}};
    // Without the option recordedDonorPath stays empty. An option given with an empty folder still
    // counts as set and goes through the check below.
    if (!parser.isSet("package-path")) return info;
    try {
        info.recordedDonorPath = donorPathInGameFolder(donorBundle, parser.value("package-path"));
    } catch (const cairn::FormatError& outside) {
        // Rethrown as UsageError because the mistake lies in the arguments, and prefixed with the
        // option's name so that the user knows which one to correct.
        throw UsageError(std::string("--package-path: ") + outside.what());
    }
    return info;
}

// Parses the words after "remap"; UsageError when they are incomplete or
// unknown. Returns nothing after printing the help text for --help.
std::optional<RemapArguments> parseArguments(const QStringList& arguments, std::ostream& out) {
    // The parser is local: everything needed later is copied into RemapArguments, so nothing after
    // this function depends on Qt's parser. For an option given twice, value() returns the last
    // one.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Pairs the donor bundle's meshes with the parts bundle's meshes, exactly as the window's Load Assets "
        "does, prints the edits and writes the EMIP package, the patched donor bundle or both.");
    parser.addOptions({
        {"parts",
         "The parts bundle (your model), or your model file itself (.gltf, .glb, .fbx, .obj, .dae): its objects "
         "are the parts meshes, by their names.",
         "P"},
        {"donor", "The donor bundle (the mech to replace).", "D"},
        {"blank",
         "The blank mesh file (raw serialized Mesh data). Without it, each unmatched donor mesh is replaced by an "
         "empty mesh generated from itself.",
         "B"},
        {"out",
         "The EMIP package to write (\".emip\" is added when missing). Checked before the load: a folder or no "
         "file name is refused (status 64), a place that cannot be written fails (status 4).",
         "FILE.emip"},
        {"mod-name", "The mod's name, recorded in the package.", "TEXT"},
        {"mod-author", "The mod's author, recorded in the package.", "TEXT"},
        {"mod-description", "The mod's description, recorded in the package.", "TEXT"},
        {"package-path",
         "The game folder that holds the donor bundle: the package records the donor's path relative to it (such "
         "as Mech_Data/StreamingAssets/mech.bundle), so that it applies to the same file of another installation. "
         "The donor bundle must lie inside GAME_FOLDER. Without it the package records the donor's absolute path.",
         "GAME_FOLDER"},
        {"bundle-out", "The patched donor bundle to write, verified (never the donor itself).", "FILE"},
        {"textures",
         "A folder of images (PNG, JPEG, TGA) that replace the donor's textures by name, as parts meshes replace "
         "donor meshes: newmech_body_albedo.png replaces the donor texture whose name after the first underscore is "
         "body_albedo. Each pair is a texture edit in the package (the image inline) and the bundle (a streamed "
         "texture stays streamed), encoded in the texture's own format. An image that cannot be read, or a size "
         "the format refuses, is a warning and leaves that texture as it is.",
         "DIR"},
        {"compression", QStringLiteral("How the bundle's data blocks are stored: %1.").arg(CompressionHelp), "KIND"},
        {"save-job",
         "Write this run as a job (inputs, options, the package's texts, the outputs and the --pair and --remove "
         "changes) to FILE, for graftwell-cli run and the window's Open Job. Paths beside or below FILE's folder are "
         "saved relative to it.",
         "FILE.graftwell"},
        {"rename",
         "Give the written bundle an identity of its own, so that the game loads it beside the donor, as apply "
         "--rename does (graftwell-cli help apply). The package (--out) carries the renamed objects, but cannot "
         "rename the serialized file or its stream paths: only --bundle-out writes a new mech.",
         "OLD=NEW"},
    });
    // Added from the table that is also read below, so each switch the parser accepts has its
    // effect there.
    for (const OptionSwitch& option : OptionSwitches) parser.addOption({option.name, switchHelp(option)});
    parser.addOption({"bake-transforms", BakeTransformsToolTip});
    parser.addOptions(handChangeOptions());
    parser.addOptions({
        {"dry-run", "Print the edits without writing anything."},
        {"json", "Print the edits as JSON."},
        {"log", "Write the log records to FILE.", "FILE"},
    });
    // Qt's own help option would add --help-all, whose Qt options a tool
    // without a GUI does not have.
    parser.addOption({{"h", "help"}, "Show this help."});
    // The parser takes the first element for the program's name and skips it; without the
    // prepended text the user's first word, such as --parts, would be lost. parse() is used
    // instead of process() because process() ends the program itself on an error, whereas here the
    // error has to become a UsageError.
    if (!parser.parse(QStringList{"graftwell-cli remap"} + arguments))
        throw UsageError(parser.errorText().toStdString());
    // Handled before the checks for required options, so that "remap --help" works with nothing
    // else given.
    if (parser.isSet("help")) {
        out << helpWithoutUsageLine(parser).toStdString();
        return std::nullopt;
    }
    // All gaps are collected before throwing, so that one run names them together: with no options
    // at all the message is "missing --parts, --donor, --out or --bundle-out (or --dry-run)".
    QStringList missing;
    for (const char* required : {"parts", "donor"})
        if (!parser.isSet(required)) missing << QStringLiteral("--%1").arg(required);
    if (!parser.isSet("dry-run") && !parser.isSet("out") && !parser.isSet("bundle-out"))
        missing << QStringLiteral("--out or --bundle-out (or --dry-run)");
    if (!missing.isEmpty()) throw UsageError("missing " + missing.join(", ").toStdString());
    // From here on an empty output name stands for "not asked for". Without this check, --out ""
    // would pass the test above and then write no package without a word.
    for (const char* output : {"out", "bundle-out"})
        if (parser.isSet(output) && parser.value(output).isEmpty())
            throw UsageError("--" + std::string(output) + " needs a file name");

    RemapArguments options;
    LoadRequest& r = options.request;
    r.partsBundle = parser.value("parts");
    r.donorBundle = parser.value("donor");
    r.blankFile = parser.value("blank");
    r.bakeModelTransforms = parser.isSet("bake-transforms");
    r.texturesFolder = parser.value("textures");
    // isSet() is tested rather than the text, so an empty folder name is refused too instead of
    // being read as no textures at all.
    if (parser.isSet("textures") && !QFileInfo(r.texturesFolder).isDir())
        throw UsageError("--textures: '" + r.texturesFolder.toStdString() + "' is not a folder");
    // The member access binds tighter than the pointer-to-member operator, so this sets the member
    // of r.options that the row points to. Options whose switch is absent are not touched.
    for (const OptionSwitch& option : OptionSwitches)
        if (parser.isSet(option.name)) r.options.*option.option = option.value;
    options.outFile = parser.value("out");
    options.bundleOut = parser.value("bundle-out");
    if (parser.isSet("compression")) options.compression = compressionNamed(parser.value("compression").toStdString());
    if (parser.isSet("rename")) options.rename = renameNamed(parser.value("rename").toStdString());
    // Needs the donor's path, which is therefore read from the parser first. Only the resulting
    // relative path goes into the package; the folder itself is kept separately in gameFolder for
    // the job.
    options.package = packageInfo(parser, r.donorBundle);
    options.logFile = parser.value("log");
    options.gameFolder = parser.value("package-path");
    options.saveJob = parser.value("save-job");
    // An empty saveJob means that no job is wanted, so an explicitly empty name has to be refused
    // here or it would be ignored in silence.
    if (parser.isSet("save-job") && options.saveJob.isEmpty()) throw UsageError("--save-job needs a file name");
    options.handChanges = handChanges(parser);
    options.dryRun = parser.isSet("dry-run");
    options.json = parser.isSet("json");
    return options;
}

// The text has no full stop, because the caller ends it with either a stop or a colon and the last
// logged failure. Success gives an empty text, and the return after the switch covers a value
// outside the enumeration.
const char* explainResult(LoadResult::Code code) {
    switch (code) {
    case LoadResult::Failed: return "The remap failed, or the blank mesh file could not be read";
    case LoadResult::DonorFailed: return "The donor bundle could not be loaded";
    case LoadResult::PartsFailed: return "The parts bundle could not be loaded";
    case LoadResult::Success: return "";
    }
    return "";
}

// Why a load made no edits, and what to try: the switches that turned a
// remap step off when they did, else the mesh names.
std::string noEditsHint(const RemapOptions& options) {
    // The case with both switches comes first, since either of the single tests below would also
    // match it and advise leaving out a switch that is only half of the cause.
    const std::string noEdits = "The load made no edits, so a package would change nothing: ";
    if (!options.importBody && !options.importWeapons)
        return noEdits + "--no-body and --no-weapons switch off both remap steps. Leave out one of them.\n";
    if (!options.importBody)
        return noEdits +
               "--no-body switches off the body step, and the weapon step paired no weapon mesh. Leave out "
               "--no-body to replace the body.\n";
    if (!options.importWeapons)
        return noEdits +
               "--no-weapons switches off the weapon step, and the donor bundle has no body mesh to pair or "
               "blank. Leave out --no-weapons to replace the weapons.\n";
    return noEdits +
           "no donor mesh was paired with a parts mesh or blanked. Check that the parts meshes are named after "
           "the donor's.\n";
}

// Names from the bundles, and the reasons and warnings that quote them, as
// the terminal may show them: control characters escaped.
std::string inText(const QString& text) { return cairn::escaped(text.toStdString()); }

// The rows keep the order of the edit list. Names and reasons pass through inText() because they
// come from the bundles; the path ID is a plain number and needs no escaping.
void printTable(const QList<MeshEdit>& edits, std::ostream& out) {
    TextTable table({{"Donor mesh"}, {"New mesh"}, {"Path ID", TextTable::Align::Right}, {"Reason"}});
    for (const MeshEdit& edit : edits)
        table.add_row(
            {inText(edit.donorName), inText(edit.newName()), std::to_string(edit.pathId), inText(edit.reason)});
    table.print(out);
}

// "`heading`:" and the meshes under it, each with its path ID and why it is
// in no edit; nothing when there are none.
void printLeftOut(const char* heading, const QList<LeftOutMesh>& meshes, std::ostream& out) {
    // Returns before the heading is printed, so that an empty group leaves no bare title in the
    // report.
    if (meshes.isEmpty()) return;
    TextTable table({{"Mesh"}, {"Path ID", TextTable::Align::Right}, {"Why"}}, false);
    for (const LeftOutMesh& mesh : meshes)
        table.add_row({inText(mesh.name), std::to_string(mesh.pathId), inText(mesh.reason)});
    out << heading << ":\n";
    table.print(out, "  ");
}

// The edit table, the counts line and the meshes in no edit.
void printReport(const QList<MeshEdit>& edits, const LeftOutMeshes& leftOut, std::ostream& out) {
    printTable(edits, out);
    out << countsLine(edits, leftOut).toStdString() << '\n';
    printLeftOut("Parts meshes unused", leftOut.partsUnused, out);
    printLeftOut("Donor meshes untouched", leftOut.donorUntouched, out);
}

// Names are passed on unescaped, unlike in the tables, since the JSON library does its own
// escaping. The path ID appears twice: a reader that keeps numbers as doubles rounds large
// integers, turning 9007199254740993 into 9007199254740992, while the text form stays exact.
nlohmann::json jsonOf(const QList<LeftOutMesh>& meshes) {
    nlohmann::json list = nlohmann::json::array();
    for (const LeftOutMesh& mesh : meshes)
        list.push_back({{"name", mesh.name.toStdString()},
                        {"path_id", mesh.pathId},
                        {"path_id_text", std::to_string(mesh.pathId)},
                        {"reason", mesh.reason.toStdString()}});
    return list;
}

// What became of a donor texture: replaced by its image, or kept.
std::string textureOutcome(const TexturePair& pair, const QList<TextureEdit>& edits) {
    // An empty image path means that no image was paired with this texture, so keeping it is the
    // normal outcome and not a problem.
    if (pair.image.isEmpty()) return "kept";
    // A pair alone does not prove a replacement, because an image that cannot be used yields no
    // edit. The edit list decides, matched by path ID rather than by name.
    const bool replaced = std::any_of(edits.begin(), edits.end(),
                                      [&](const TextureEdit& edit) { return edit.pathId == pair.texture.pathId; });
    return replaced ? "replaced" : "kept: see the warning";
}

// The tables show just the file's name, to stay narrow; the JSON output gives the path as it was
// found.
std::string fileNameOf(const QString& path) { return inText(QFileInfo(path).fileName()); }

// The donor textures, each with its image and what became of it, and the
// images that replace none; nothing without a textures folder.
void printTextures(const TexturePairing& pairing, const QList<TextureEdit>& edits, std::ostream& out) {
    if (pairing.folder.isEmpty()) return;
    out << "Textures:\n";
    TextTable table({{"Donor texture"}, {"Path ID", TextTable::Align::Right}, {"Image"}, {"Result"}}, false);
    for (const TexturePair& pair : pairing.textures)
        table.add_row({inText(pair.texture.name), std::to_string(pair.texture.pathId),
                       pair.image.isEmpty() ? "-" : fileNameOf(pair.image), textureOutcome(pair, edits)});
    table.print(out, "  ");
    const QList<UnpairedImage> unpaired = pairing.unpairedImages();
    // Ends here when each image found its texture, so that the second heading is not printed over
    // an empty table.
    if (unpaired.isEmpty()) return;
    out << "Images unused:\n";
    TextTable images({{"Image"}, {"Why"}}, false);
    for (const UnpairedImage& image : unpaired) images.add_row({fileNameOf(image.image), inText(image.reason)});
    images.print(out, "  ");
}

// A texture without an image gets a JSON null instead of an empty text, so that a reader can tell
// the two apart. The result text is the same one the table shows.
nlohmann::json texturesJson(const TexturePairing& pairing, const QList<TextureEdit>& edits) {
    nlohmann::json list = nlohmann::json::array();
    for (const TexturePair& pair : pairing.textures) {
        const TextureRecord& texture = pair.texture;
        list.push_back(
            {{"donor", texture.name.toStdString()},
             {"path_id", texture.pathId},
             {"path_id_text", std::to_string(texture.pathId)},
             {"format", texture.format.toStdString()},
             {"width", texture.width},
             {"height", texture.height},
             {"mips", texture.mips},
             {"streamed", texture.streamed},
             {"image", pair.image.isEmpty() ? nlohmann::json(nullptr) : nlohmann::json(pair.image.toStdString())},
             {"result", textureOutcome(pair, edits)}});
    }
    return list;
}

// Builds the whole document before printing, so that `out` receives a single JSON value. The
// counts line is the same sentence as in the text report.
void printJson(const EditList& editList, const LeftOutMeshes& leftOut, const TexturePairing& pairing,
               std::ostream& out) {
    const QList<MeshEdit>& edits = editList.edits;
    nlohmann::json list = nlohmann::json::array();
    for (const MeshEdit& edit : edits) {
        nlohmann::json entry{{"donor", edit.donorName.toStdString()},
                             {"new", edit.newName().toStdString()},
                             {"path_id", edit.pathId},
                             {"path_id_text", std::to_string(edit.pathId)},
                             {"type_id", edit.typeId},
                             {"data_length", edit.bytes.size()},
                             {"reason", edit.reason.toStdString()}};
        // The key exists only for an edit that has warnings. Several are joined by line breaks
        // into one text, so a reader finds a string here, not a list.
        if (!edit.warnings.isEmpty()) entry["warning"] = edit.warnings.join('\n').toStdString();
        list.push_back(std::move(entry));
    }
    nlohmann::json document{{"edits", list},
                            {"counts", countsLine(edits, leftOut).toStdString()},
                            {"parts_unused", jsonOf(leftOut.partsUnused)},
                            {"donor_untouched", jsonOf(leftOut.donorUntouched)}};
    // Both texture keys are left out when no folder was given. With a folder they are present even
    // when empty, so an empty list means that nothing was found, not that nothing was asked.
    if (!pairing.folder.isEmpty()) {
        nlohmann::json unused = nlohmann::json::array();
        for (const UnpairedImage& image : pairing.unpairedImages())
            unused.push_back({{"image", image.image.toStdString()}, {"reason", image.reason.toStdString()}});
        document["textures"] = texturesJson(pairing, editList.textureEdits);
        document["images_unused"] = unused;
    }
    out << document.dump(2) << '\n';
}

// "2 warnings:" and then each warning on its own line; nothing without one.
void printWarnings(const QStringList& warnings, std::ostream& err) {
    // Each text is escaped as it is printed, so a line break inside a warning cannot split it and
    // the number of lines agrees with the count.
    if (warnings.isEmpty()) return;
    err << warnings.size() << (warnings.size() == 1 ? " warning:\n" : " warnings:\n");
    for (const QString& warning : warnings) err << inText(warning) << '\n';
}

// Fails before the load, when the outputs to write cannot be written:
// UsageError for a folder or no file name, FileError for a place that cannot
// be written or a bundle that would overwrite the parts or the donor bundle.
void checkOutputs(const RemapArguments& options) {
    // Checked ahead of the dry-run test below, because the job is written in a dry run too. It
    // must not replace a file that the run, or a later run of the job, reads.
    if (!options.saveJob.isEmpty()) {
        check_output_file("--save-job", options.saveJob);
        const LoadRequest& inputs = options.request;
        for (const auto& [input, path] :
             {std::pair{"parts bundle", inputs.partsBundle}, std::pair{"donor bundle", inputs.donorBundle},
              std::pair{"blank mesh file", inputs.blankFile}})
            check_not_input("--save-job", options.saveJob, input, path);
    }
    if (options.dryRun) return;
    // Checked twice, since packagePath() may add the suffix. For --out mods the first check
    // catches an existing folder named mods, which would be missed if only mods.emip were looked
    // at; the second checks the file that is really written.
    if (!options.outFile.isEmpty()) {
        check_output_file("--out", options.outFile);
        check_output_file("--out", packagePath(options.outFile));
    }
    if (!options.bundleOut.isEmpty()) {
        check_output_file("--bundle-out", options.bundleOut);
        check_not_input("--bundle-out", options.bundleOut, "parts bundle", options.request.partsBundle);
        check_not_input("--bundle-out", options.bundleOut, "donor bundle", options.request.donorBundle);
    }
}

// The job that makes this run again: its inputs, texts and outputs, and the
// hand changes that turned the load's edits `loaded` into `edits`.
Job jobOf(const RemapArguments& options, const QList<MeshEdit>& loaded, const QList<MeshEdit>& edits,
          const HandPairing& pairing) {
    // Copies what decides the result. The log file, --json and --dry-run are not carried over, as
    // they concern only how this one run is reported.
    Job job;
    job.request = options.request;
    job.modName = options.package.modName;
    job.author = options.package.author;
    job.description = options.package.description;
    job.gameFolder = options.gameFolder;
    // Stored with the suffix already added, so that the job names the same file this run writes.
    // An empty name must stay empty, because it stands for no package.
    job.packageFile = options.outFile.isEmpty() ? QString() : packagePath(options.outFile);
    job.bundleFile = options.bundleOut;
    job.compression = options.compression;
    job.rename = options.rename;
    // Needs both lists: the job records the hand changes through the difference between what the
    // load made and what the table held in the end.
    recordTable(job, loaded, edits, pairing);
    return job;
}

// Writes the job of --save-job; false, having said why, when it cannot.
bool saveJob(const RemapArguments& options, const LoadResult& result, const EditList& editList, RemapLog& log,
             std::ostream& err) {
    // Failures are caught here so that a job that cannot be saved does not stop the package and
    // the bundle. The caller goes on and lets the false result show in the exit status.
    try {
        writeJob(jobOf(options, result.editList->edits, editList.edits, *result.handPairing), options.saveJob);
    } catch (const std::exception& failure) {
        err << "The job could not be saved: " << cairn::explain_failure(failure);
        return false;
    }
    log.info(QStringLiteral("Saved the job %1").arg(options.saveJob));
    err << "Saved the job " << options.saveJob.toStdString() << '\n';
    return true;
}

}  // namespace

int remap(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool verbose) {
    // Declared first and so destroyed last: Qt's application object has to exist while the parser
    // and the load run.
    const QtArguments arguments(args);
    const std::optional<RemapArguments> options = parseArguments(arguments.words(), out);
    if (!options) return 0;
    try {
        // Only FileError is handled here. A UsageError from these checks or from the parsing
        // passes on to the caller, so that it is told as wrong arguments rather than as an
        // unwritable output.
        checkOutputs(*options);
    } catch (const cairn::FileError& unwritable) {
        err << "Nothing was loaded: " << cairn::explain_failure(unwritable);
        return OutputNotWrittenStatus;
    }

    // Opened after the output checks, so that a run refused there creates no log file.
    const std::unique_ptr<GrfwLogger> logger = openCommandLog(options->logFile, err);
    ConsoleLog log(*logger, err, verbose);
    // Nothing stops the tool's load, so it always gives a result.
    const LoadResult result =
        *runLoad(options->request, log, [&err](const QString& text) { err << text.toStdString() << '\n'; });
    // Everything below relies on this return, since the edit list and the hand pairing are
    // dereferenced without another test. Warnings gathered before the failure are printed first,
    // as they may explain it, and the result's code becomes the exit status.
    if (result.code != LoadResult::Success) {
        printWarnings(result.warnings, err);
        err << explainResult(result.code) << (log.lastFailure().empty() ? ".\n" : ": " + log.lastFailure());
        return result.code;
    }
    // A copy, because the hand changes alter it in place while the load's own list is still
    // needed: for the meshes left out, for the hint about no edits and for the job.
    EditList editList = *result.editList;
    QStringList warnings = result.warnings;
    // Works on the local copy of the load's warnings, so that what the hand changes and the
    // texture step add is printed together with them further down.
    WarningRecorder handLog(log, warnings);
    makeHandChanges(options->handChanges, *result.handPairing, result.leftOut, editList, handLog);
    if (!result.texturePairing.folder.isEmpty())
        editList.textureEdits = textureEdits(result.texturePairing, *result.donorInventory, *editList.assetName,
                                             module_image_reader(), handLog)
                                    .edits;
    // Worked out again after the hand changes, since a pair made by hand uses meshes that the load
    // had left out, and a removed edit leaves its meshes without one.
    const LeftOutMeshes leftOut =
        afterTableChanges(result.leftOut, result.editList->edits, editList.edits, result.handPairing->partsMeshes());
    printWarnings(warnings, err);
    if (result.editList->edits.isEmpty()) err << noEditsHint(options->request.options);

    if (options->json) {
        printJson(editList, leftOut, result.texturePairing, out);
    } else {
        printReport(editList.edits, leftOut, out);
        printTextures(result.texturePairing, editList.textureEdits, out);
    }
    // Without --save-job the first half is true and nothing is written. The call comes after the
    // hand changes, so that the job includes them, and before the dry-run return, so that a dry
    // run can save one.
    const bool jobSaved = options->saveJob.isEmpty() || saveJob(*options, result, editList, log, err);
    // result.code is Success at this point, so a dry run fails only through its job.
    if (options->dryRun) return jobSaved ? result.code : OutputNotWrittenStatus;

    bool allWritten = jobSaved;
    // The elements of the list are evaluated in order before the loop body starts: the package is
    // written, then the bundle, and only then are the messages printed. A package that fails
    // therefore does not keep the bundle from being written. An output that was not asked for
    // counts as written and has an empty message.
    for (const OutputWritten& written :
         {options->outFile.isEmpty()
              ? OutputWritten{true, ""}
              : writePackage(editList, result.donorPath, options->outFile, options->package, options->rename, log),
          options->bundleOut.isEmpty() ? OutputWritten{true, ""}
                                       : writeBundle(editList, result.donorPath, options->bundleOut,
                                                     options->compression, options->rename, log)}) {
        err << written.message;
        // One failure is enough to keep this false. With the job saved, the package failed and the
        // bundle written, both messages appear and the status is 4.
        allWritten = allWritten && written.written;
    }
    err << packageOnlyRenameNotice(options->rename, options->outFile, options->bundleOut);
    return allWritten ? result.code : OutputNotWrittenStatus;
}

}  // namespace cli
