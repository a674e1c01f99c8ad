// The end of a successful installation as the user sees it: the thank-you
// page in the browser after a first installation, and the product's launch
// from the finish page with the installer's tags on its command line.
#pragma once

#include <functional>
#include <string>

#include "app/InstallerFileName.h"
#include "setup/SetupPorts.h"
#include "ui/IWindowHost.h"

// " --installmode", then " --option <tag>" and " --installsource <tag>" for
// the tags that are not empty, joined without further separators.
std::string BuildLaunchArguments(const InstallerTags& tags);

// Opens the thank-you page for a new installation through the window's
// browser opener; returns newInstall. decorate adds the machine parameter.
bool ShowFinishWebPage(bool newInstall, const std::string& version, IWindowHost* window,
                       const std::function<std::string(const std::string&)>& decorate);

// Starts the installed product's main program for the desktop's user. The
// start's result is only logged: the installer closes either way.
void RunProduct(const std::string& installedPath, const std::string& arguments, const SetupPorts& ports);
