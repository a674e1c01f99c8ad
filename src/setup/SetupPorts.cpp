/*
 * Builds the real installer's ports by binding each SetupPorts member to a lambda that forwards to
 * a system helper. This lets the setup flow reach the clock, disk, processes, resources and
 * reporter only through these function objects. downloadSnapshotSeen is left empty. The returned
 * value carries no state beyond the resource ids captured here.
 */
#include "setup/SetupPorts.h"

#include <thread>

#include "install/Shortcuts.h"
#include "platform/Tick.h"
#include "reporting/ReporterSetup.h"
#include "system/FileSystem.h"
#include "system/ProcessList.h"
#include "system/Resources.h"
#include "system/SystemInfo.h"

namespace {

// Resource ids of the embedded texts, chosen by the x64 flag. Manifests are loaded with type "xml"
// and version texts with type "txt".
constexpr int kManifestId64 = 502;
constexpr int kManifestId32 = 501;
constexpr int kVersionTextId64 = 504;
constexpr int kVersionTextId32 = 503;

}  // namespace

SetupPorts MakeSystemSetupPorts() {
    SetupPorts ports;
    ports.tickMs = [] { return platform::GetTickCount32(); };
    // Blocks the calling thread for the whole wait.
    ports.sleepMs = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // CreateDownloader fills a raw pointer. A failed call yields null rather than an empty
    // downloader, and a success is wrapped so the caller owns it.
    ports.createDownloader = []() -> std::unique_ptr<IDownloader> {
        IDownloader* downloader = nullptr;
        if (!CreateDownloader(&downloader)) {
            return nullptr;
        }
        return std::unique_ptr<IDownloader>(downloader);
    };
    ports.loadManifest = [](bool x64, std::string& text) {
        return LoadResourceText(x64 ? kManifestId64 : kManifestId32, "xml", text);
    };
    ports.loadVersionText = [](bool x64, std::string& text) {
        return LoadResourceText(x64 ? kVersionTextId64 : kVersionTextId32, "txt", text);
    };
    ports.freeSpaceMB = [](const std::string& folder) { return GetFreeSpaceMB(folder); };
    ports.systemIs64 = [] { return IsWindows64(); };
    ports.windowsVersion = [](int& major, int& minor) { GetWindowsVersion(major, minor); };
    ports.installerTags = [] { return ParseInstallerFileName(); };
    ports.terminateProcessByName = [](const std::string& name) { return TerminateProcessByName(name); };
    ports.runMainExe = [](const std::string& folder, const std::string& program, bool newInstall,
                          const InstallRunOptions& options) {
        return RunMainExe(folder, program, newInstall, options);
    };
    ports.refreshShellIcons = [] { RefreshShellIcons(); };
    ports.runAsDesktopUser = [](const std::string& program, const std::string& arguments) {
        // The caller supplies only the program and its arguments; the last two arguments are fixed
        // here.
        return RunAsDesktopUser(program, arguments, "", 1);
    };
    // Each call makes a new reporter from the five input texts, owned by the caller.
    ports.createReporter = [](const ReporterInputs& in) {
        return std::make_unique<UsageReporter>(
            MakeInstallerReporterSettings(in.uuid, in.option, in.source, in.appVersion, in.logPath));
    };
    return ports;
}
