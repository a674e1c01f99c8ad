/*
 * Runs one packaging job from parsed options. ParseCommandLine fills PackagerOptions and checks
 * the required options. Run then either checks a given archive through the installer's extractor
 * or has ProductArchiver pack the product folder into a temporary archive beside the output.
 * SetupPackageWriter joins the archive, the uninstaller and the package information into the
 * package. When a manifest path is given, DownloadManifestWriter builds the manifest XML, which is
 * then written out. On any failure the reason is left in error_.
 */
#include "Packager.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "DownloadManifestWriter.h"
#include "ProductArchiver.h"
#include "install/ArchiveFrontEnd.h"
#include "SetupPackageWriter.h"
#include "util/JFile.h"

namespace {

template <std::size_t N>
bool StoreText(char (&field)[N], const std::string& value) {
    return SetPackageInfoText(field, value);
}

// Checks the length and that the year, month and day positions hold digits: "2021-06-01" passes,
// while "2021-6-01" fails on its length.
bool IsReleaseDate(const std::string& text) {
    if (text.size() != 10) {
        return false;
    }
    for (const std::size_t digit : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[digit] < '0' || text[digit] > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Lists every option that ParseCommandLine and SetText accept.
std::string Packager::Usage() {
    return "usage: mss-packager (--product-dir <folder> | --archive <file.7z> | --unchecked-archive <file>)\n"
           "                    --uninstaller <file>\n"
           "                    --output <package> [--manifest <file.xml>] [--name <manifest name>]\n"
           "                    [--mirror-url <url>]... [--compression-level 0-9]\n"
           "                    --folder-name <text> --product-name <text> --version <text>\n"
           "                    --display-name <text> --release-date YYYY-MM-DD --web-link <url>\n"
           "                    --publisher <text> --x64 0|1 --signature <8 characters>\n";
}

// Handles the options that fill the package information's text fields. An unknown option ends
// parsing with its own message; a value that does not fit names the option in the error.
bool Packager::SetText(const std::string& option, const std::string& value, PackagerOptions& options) {
    PackageInfo& info = options.info;
    bool fits = true;
    if (option == "--folder-name") fits = StoreText(info.folderName, value);
    else if (option == "--product-name") fits = StoreText(info.productName, value);
    else if (option == "--version") fits = StoreText(info.version, value);
    else if (option == "--display-name") fits = StoreText(info.displayName, value);
    else if (option == "--web-link") fits = StoreText(info.webLink, value);
    else if (option == "--publisher") fits = StoreText(info.publisher, value);
    else if (option == "--release-date") {
        if (!IsReleaseDate(value)) {
            error_ = "--release-date takes ten characters: year, month and day, as in 2021-06-01";
            return false;
        }
        fits = StoreText(info.releaseDate, value);
    } else if (option == "--signature") {
        // Eight characters fill the field exactly; no terminating NUL follows.
        fits = value.size() <= sizeof info.signature;
        // Shorter values are zero-padded by the memset: "ABCD" leaves four NUL bytes after it.
        // Nine characters are refused.
        if (fits) {
            std::memset(info.signature, 0, sizeof info.signature);
            std::memcpy(info.signature, value.data(), value.size());
        }
    } else {
        error_ = "unknown option " + option;
        return false;
    }
    if (!fits) {
        error_ = option + " is too long for its field in the package information";
    }
    return fits;
}

// Every option takes the next argument as its value, so a trailing "--output" fails with "needs a
// value". A repeated option overwrites the earlier value, except --mirror-url, which accumulates.
// Each value is checked as it comes; the required options are checked after the loop.
bool Packager::ParseCommandLine(const std::vector<std::string>& arguments, PackagerOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size()) {
            error_ = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (option == "--product-dir") options.productFolder = value;
        else if (option == "--archive") options.archive = value;
        else if (option == "--unchecked-archive") {
            options.archive = value;
            options.checkArchive = false;
        }
        else if (option == "--uninstaller") options.uninstaller = value;
        else if (option == "--output") options.output = value;
        else if (option == "--manifest") options.manifest = value;
        else if (option == "--name") options.manifestName = value;
        else if (option == "--mirror-url") options.mirrorUrls.push_back(value);
        else if (option == "--compression-level") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
                error_ = "--compression-level takes 0 to 9";
                return false;
            }
            options.compressionLevel = value[0] - '0';
        } else if (option == "--x64") {
            if (value != "0" && value != "1") {
                error_ = "--x64 takes 0 or 1";
                return false;
            }
            options.info.x64 = value == "1" ? 1 : 0;
        } else if (!SetText(option, value, options)) {
            return false;
        }
    }
    // Exactly one source is allowed. Giving both, or neither, fails; --unchecked-archive counts as
    // --archive here.
    if (options.productFolder.empty() == options.archive.empty()) {
        error_ = "give either --product-dir or --archive";
        return false;
    }
    if (options.uninstaller.empty() || options.output.empty()) {
        error_ = "--uninstaller and --output are needed";
        return false;
    }
    // The information starts from MakeFreshPackageInfo, so only the folder name must be given; the
    // other fields may keep their defaults.
    if (PackageInfoText(options.info.folderName).empty()) {
        error_ = "--folder-name is needed: it names the install folder and the uninstall entry";
        return false;
    }
    return true;
}

// Drives the extractor's front end as if it were run as a program with the test command "t". The
// argv is built from mutable strings and ends with a null, as main's argv does. Exit codes for
// success and for warnings both pass. The message names the failing entry when known, and the
// front end's reason when it reports one, else the exit code.
bool CheckArchiveExtracts(const std::string& archivePath, std::string& error) {
    ArchiveFrontEnd frontEnd(nullptr, nullptr, nullptr);
    std::vector<std::string> arguments{"mss-packager", "t", archivePath};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int exitCode = frontEnd.Run(static_cast<int>(arguments.size()), argv.data());
    if (exitCode == kArchiveExitOk || exitCode == kArchiveExitWarning) {
        return true;
    }
    const ArchiveFrontEnd::Failure& failure = frontEnd.failure();
    error = "the installer cannot extract " + archivePath + ": ";
    if (!failure.entry.empty()) error += "entry \"" + failure.entry + "\": ";
    error += frontEnd.failed() ? failure.reason : "exit code " + std::to_string(exitCode);
    return false;
}

bool Packager::Run(const PackagerOptions& options) {
    const std::filesystem::path outputFolder = std::filesystem::path(options.output).parent_path();
    std::error_code failure;
    // create_directories returns false for a folder that already exists, without setting an error,
    // so only a set error fails. An output in the current folder has an empty parent and skips
    // this step.
    if (!outputFolder.empty() && !std::filesystem::create_directories(outputFolder, failure) && failure) {
        error_ = "cannot create " + outputFolder.string();
        return false;
    }
    std::string archive = options.archive;
    // An archive made elsewhere may use a method the installer cannot
    // decode; it would fail only on the users' machines.
    if (!archive.empty() && options.checkArchive && !CheckArchiveExtracts(archive, error_)) {
        return false;
    }
    // Sits beside the package, in the folder made above: an output of "out/setup.bin" packs into
    // "out/setup.bin.7z.part".
    const std::string madeArchive = options.output + ".7z.part";
    if (!options.productFolder.empty()) {
        ProductArchiver archiver(options.compressionLevel, stderr);
        if (!archiver.Pack(options.productFolder, madeArchive)) {
            error_ = archiver.error();
            return false;
        }
        archive = madeArchive;
    }
    PackageInfo info = options.info;
    SetupPackageWriter writer;
    const bool written = writer.Write(options.output, archive, options.uninstaller, info);
    // The temporary archive is removed whether or not the write succeeded, before the result is
    // looked at.
    if (!options.productFolder.empty()) {
        ::unlink(madeArchive.c_str());
    }
    if (!written) {
        error_ = writer.error();
        return false;
    }
    if (options.manifest.empty()) {
        return true;
    }
    std::string name = options.manifestName;
    // Defaults to the text after the last '/': "out/setup.bin" gives "setup.bin". Only '/' is
    // taken as a separator.
    if (name.empty()) {
        const std::size_t slash = options.output.rfind('/');
        name = slash == std::string::npos ? options.output : options.output.substr(slash + 1);
    }
    DownloadManifestWriter manifest;
    std::string xml;
    if (!manifest.Build(options.output, name, options.mirrorUrls, xml)) {
        error_ = manifest.error();
        return false;
    }
    if (!JFile::WriteAll(options.manifest, xml)) {
        error_ = "cannot write " + options.manifest;
        return false;
    }
    return true;
}
