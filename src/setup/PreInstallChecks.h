// What the setup window makes sure of before it commits to an installation:
// the product runs on this system, and the chosen folder exists, has a
// usable name and lies on a volume with room for the product. Also the
// folder proposed in the first place, and ending the product's running
// programs before their files are replaced.
#pragma once

#include <optional>
#include <string>

#include "setup/SetupPorts.h"
#include "setup/SetupRun.h"
#include "ui/IWindowHost.h"

// Free space the product needs on the install volume: more than this many MiB.
inline constexpr std::uint64_t kRequiredFreeSpaceMB = 256;
// Bit of the system's version in the supported-systems mask.
unsigned WindowsVersionBit(int major, int minor);
bool IsWindowsSupported(int major, int minor, unsigned supportedMask);

// The recorded install location when it still exists, else the program
// folder with the family word and the product's folder name.
std::string ProposeInstallFolder(const std::string& recordedLocation, const std::string& folderName, bool x64);

// Ends the first running process of each of the product's programs.
void KillProductProcesses(const SetupPorts& ports);

class PreInstallChecks {
public:
    struct Inputs {
        bool productIs64 = true;
        std::string productName;  // the message boxes' title
        std::string candidate;    // the folder box's text
    };

    // All borrowed: the dialog owns them and outlives every check.
    PreInstallChecks(const SetupPorts& ports, IWindowHost* window, SetupRun& run);

    // True when the installation may start; otherwise the user has been
    // told why in a message box. From the folder test on, the run's install
    // folder holds the candidate even when a later test fails.
    bool CheckInstallPath(const Inputs& inputs);

private:
    void Refuse(const Inputs& inputs, int textId);

    const SetupPorts& ports_;
    IWindowHost* window_;
    SetupRun& run_;
};

// The browse rule: the chosen folder with the product's folder name appended
// as a further level, unless the chosen path already contains that name.
std::string AppendFolderNameUnlessPresent(const std::string& chosen, const std::string& folderName);

// The folder browser: creates the current folder when missing so the browser
// can preselect it, then applies the browse rule to the choice. Nothing when
// the user cancelled or the browser failed.
std::optional<std::string> BrowseInstallFolder(IWindowHost* window, const std::string& current,
                                               const std::string& folderName);
