/*
 * Builds the values of the product's uninstall entry from the package information and writes them
 * one at a time through WriteUninstallString and WriteUninstallDword under the named key. A failed
 * write is counted rather than stopping the others, so a partly written entry can result, and it
 * is reported by the final log line and the false return.
 */
#include "install/UninstallEntry.h"

#include "app/log/ILog.h"
#include "app/product/ProductConstants.h"
#include "install/UninstallKey.h"
#include "system/FileSystem.h"

// Takes the year, month and day characters at fixed positions and skips the separators at 4 and 7,
// so "YYYY-MM-DD" becomes "YYYYMMDD"; a seven-character "abcd-ef" gives "abcdef", and an empty
// date gives an empty string.
std::string MakeInstallDate(const std::string& releaseDate) {
    std::string date;
    for (std::size_t index : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (index < releaseDate.size()) {
            date += releaseDate[index];
        }
    }
    return date;
}

bool WriteUninstallEntry(const std::string& keyName, const PackageInfo& info, const std::string& installFolder,
                         std::int32_t setupOptions) {
    const std::string version = PackageInfoText(info.version);
    const std::string releaseDate = PackageInfoText(info.releaseDate);
    const std::string webLink = PackageInfoText(info.webLink);
    // Both architectures' builds use the same main program name.
    const std::string mainProgram = JoinPath(installFolder, product::kMainProgramFileName);
    // The uninstaller path is wrapped in double quotes so that an install folder with spaces stays
    // one command word; the quiet form appends /SILENT after the closing quote.
    const std::string uninstaller = "\"" + JoinPath(installFolder, kUninstallerFileName) + "\"";

    // Each value is tried whatever became of the one before; every failure
    // is logged with the value's name, and success only when all arrived.
    int failed = 0;
    const auto text = [&](const char* valueName, const std::string& value) {
        if (!WriteUninstallString(keyName, valueName, value)) {
            LogPrintf("Write uninstall value failed : %s.\n", valueName);
            ++failed;
        }
    };
    const auto number = [&](const char* valueName, std::int32_t value) {
        if (!WriteUninstallDword(keyName, valueName, value)) {
            LogPrintf("Write uninstall value failed : %s.\n", valueName);
            ++failed;
        }
    };
    text("DisplayIcon", mainProgram);
    text("Version", version);
    text("DisplayVersion", version);
    text("DisplayName", PackageInfoText(info.productName) + " (" + releaseDate + ")");
    number("EstimatedSize", kEstimatedSizeKb);
    text("HelpLink", webLink);
    // The install date is derived from the package's release date, not from the day of
    // installation.
    text("InstallDate", MakeInstallDate(releaseDate));
    text(kInstallLocationValueName, installFolder);
    number("NoModify", 1);
    number("NoRepair", 1);
    text("Publisher", PackageInfoText(info.publisher));
    text("QuietUninstallString", uninstaller + " /SILENT");
    number("sEstimatedSize2", kEstimatedSize2Kb);
    text("UninstallString", uninstaller);
    text("URLInfoAbout", webLink);
    text("URLUpdateInfo", webLink);
    number(kSetupOptionsValueName, setupOptions);

    // failed counts across the 17 writes above, so the message can say how many values are
    // missing.
    if (failed != 0) {
        LogPrintf("Write uninstall entry failed : %d of 17 values missing, root(%s), key(%s).\n", failed,
                  UninstallKeyPath(keyName).c_str(), kSetupOptionsValueName);
        return false;
    }
    LogPrintf("Write Setup Cfg Flag : %d, root(%s), key(%s).\n", setupOptions, UninstallKeyPath(keyName).c_str(),
              kSetupOptionsValueName);
    return true;
}
