/*
 * Runs the apply command: it parses the arguments, checks the output path, reads the package,
 * opens the donor bundle and writes the patched or renamed bundle. The order matters, since the
 * package supplies both the edits and, without --bundle, the donor's path. File failures of the
 * output are reported here and give OutputNotWrittenStatus, while wrong arguments and failures of
 * the package or donor leave as exceptions. Results go to `out`, explanations of failures to
 * `err`.
 */
#include "cli/apply.hpp"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <ostream>
#include <string>

#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cli/command.hpp"
#include "cli/compression_option.hpp"
#include "cli/output_file.hpp"
#include "cli/rename_option.hpp"
#include "cli/program.hpp"
#include "remap/bundle_export.h"
#include "remap/emip_reader.h"

namespace cli {
namespace {

struct ApplyOptions {
    std::string package;
    std::string out;
    std::optional<std::string> bundle;
    std::optional<cairn::BundleRename> rename;
    cairn::WriteCompression compression = cairn::WriteCompression::lz4hc;
};

// The help text; the compression choices follow its last line.
constexpr std::string_view Help =
    "Applies an EMIP package to its donor bundle and writes the patched bundle, verified, to a new file.\n\n"
    "  PACKAGE.emip          the package (as graftwell-cli remap or the window writes it)\n"
    "  --out FILE            the bundle to write (never the donor itself)\n"
    "  --bundle DONOR        the donor bundle, in place of the path the package records (a path\n"
    "                        relative to a game folder is taken from the working folder)\n"
    "  --rename OLD=NEW      give the written bundle an identity of its own, so that the game loads it\n"
    "                        beside the donor: OLD becomes NEW (compared in any letter case, written in\n"
    "                        the case of each place) in the bundle's name, its container paths and the\n"
    "                        names of its game objects, materials, textures and meshes, and its\n"
    "                        serialized file takes a new CAB- name\n"
    "  --compression KIND    ";

// The value of an option given as "--name VALUE" or "--name=VALUE", moving
// `i` past it; nothing when args[i] is not that option.
std::optional<std::string> optionValue(std::span<const std::string_view> args, std::size_t& i, std::string_view name) {
    // The character after the name must be '=', so "--output" is not taken for "--out". "--out="
    // counts as given, with an empty value.
    const std::string_view arg = args[i];
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
        return std::string(arg.substr(name.size() + 1));
    if (arg != name) return std::nullopt;
    if (i + 1 == args.size()) throw UsageError(std::string(name) + " needs a value");
    // The next argument is taken whatever it looks like: "--out --bundle" makes "--bundle" the
    // output file. Moving `i` here lets the caller's loop step past the value.
    return std::string(args[++i]);
}

// Goes through the arguments in order. --help ends it with nothing, even when required arguments
// are absent, but a wrong argument before it throws first. An option given twice keeps its last
// value.
std::optional<ApplyOptions> parseOptions(std::span<const std::string_view> args, std::ostream& out) {
    ApplyOptions options;
    std::optional<std::string> package, target, compression;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            out << Help << CompressionHelp << '\n';
            return std::nullopt;
        }
        if (auto value = optionValue(args, i, "--out")) {
            target = std::move(value);
        } else if (auto donor = optionValue(args, i, "--bundle")) {
            options.bundle = std::move(donor);
        } else if (auto rename = optionValue(args, i, "--rename")) {
            options.rename = renameNamed(*rename);
        } else if (auto kind = optionValue(args, i, "--compression")) {
            // Tested after the known options, so a leading '-' here means an unknown option; a
            // second package is refused too. A package whose name starts with '-' can be given as
            // "./-name".
            compression = std::move(kind);
        } else if (args[i].starts_with("-") || package) {
            throw UsageError("unexpected argument '" + std::string(args[i]) + "'");
        } else {
            package = std::string(args[i]);
        }
    }
    if (!package) throw UsageError("missing the package to apply");
    if (!target) throw UsageError("missing --out FILE, the bundle to write");
    options.package = *package;
    options.out = *target;
    if (compression) options.compression = compressionNamed(*compression);
    return options;
}

// The mod's texts the package records, one line each, their control
// characters escaped as the tables' names are; nothing for those left empty.
void printModTexts(const emipformat::PackageInfo& info, std::ostream& out) {
    // The pairs refer to the strings in `info`, which outlives them, so no text is copied.
    const std::pair<const char*, const QString&> texts[] = {
        {"Mod", info.modName}, {"Author", info.author}, {"Description", info.description}};
    for (const auto& [label, text] : texts)
        if (!text.isEmpty()) out << label << ": " << cairn::escaped(text.toStdString()) << '\n';
}

}  // namespace

int apply(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const std::optional<ApplyOptions> options = parseOptions(args, out);
    if (!options) return 0;
    const QString outPath = QFile::decodeName(options->out.c_str());
    // Checked before the package is read, so an unusable output path is reported before any longer
    // work starts.
    try {
        check_output_file("--out", outPath);
        check_not_input("--out", outPath, "package", QFile::decodeName(options->package.c_str()));
    } catch (const cairn::FileError& unwritable) {
        err << "Nothing was written: " << cairn::explain_failure(unwritable);
        return OutputNotWrittenStatus;
    }

    const EmipPackage package = readEmipPackage(QFile::decodeName(options->package.c_str()));
    printModTexts(package.info, out);
    const QString donorPath =
        options->bundle ? QFile::decodeName(options->bundle->c_str()) : package.info.recordedDonorPath;
    std::shared_ptr<cairn::AssetBundle> donor;
    try {
        donor = openDonorBundle(donorPath);
    } catch (const cairn::FileError&) {
        // The hint is printed only when the path came from the package and nothing exists there; a
        // file that exists but cannot be opened has another cause. The failure goes on to the
        // caller either way.
        if (!options->bundle && !QFileInfo::exists(donorPath))
            err << "The package names the donor bundle '" << donorPath.toStdString()
                << "'; if it has moved, give its path with --bundle DONOR.\n";
        throw;
    }
    cairn::WriteOptions writing;
    writing.compression = options->compression;
    const EditList edits = package.editList();
    std::optional<cairn::RenameReport> renamed;
    cairn::WriteReport report;
    // This try covers the writing alone. A FileError from reading the package or opening the donor
    // must not end up here, or it would be reported as a bundle that could not be written.
    try {
        if (options->rename) {
            renamed = writeRenamedBundle(edits, *donor, *options->rename, outPath, writing);
            // Taken out of the rename's report so that the summary line below serves both ways of
            // writing.
            report = renamed->written;
        } else {
            report = writePatchedBundle(edits, *donor, outPath, writing);
        }
    } catch (const cairn::FileError& unwritable) {
        err << "The bundle could not be written: " << cairn::explain_failure(unwritable);
        return OutputNotWrittenStatus;
    }
    out << "Wrote " << report.path.string() << ": " << report.summary() << '\n';
    if (renamed) printRename(*options->rename, *renamed, out, err);
    return 0;
}

}  // namespace cli
