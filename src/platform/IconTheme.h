// The freedesktop icon theme "hicolor", the theme every desktop falls back
// to: an application's icon lives in <theme>/<size>x<size>/apps/<name>.png
// and <theme>/scalable/apps/<name>.svg, and desktop entries name it by
// <name> alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The sizes (in pixels) at which an application icon is installed; a
// desktop scales the nearest one for any other size.
inline constexpr int kIconThemeSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Stands for the scalable (SVG) picture wherever a size is expected.
inline constexpr int kScalableIconSize = 0;

// $XDG_DATA_HOME/icons/hicolor: the user's theme, looked in by every desktop.
std::string GetUserIconThemeFolder();
// /usr/local/share/icons/hicolor (root prefix applies): beside the all-users
// Start-menu entries, for every user of the machine.
std::string GetAllUsersIconThemeFolder();

// The file of an icon: <theme>/<size>x<size>/apps/<name>.png, or
// <theme>/scalable/apps/<name>.svg for kScalableIconSize.
std::string IconFilePath(const std::string& themeFolder, const std::string& name, int size);

// Whether a name can name an icon file: letters, digits, ".", "-" and "_",
// not starting with a dot. Anything else could leave the apps folder or
// would not be found by a desktop.
bool IsValidIconName(const std::string& name);

// Writes one icon file (creating its folders), replacing one of that name.
// False when the name is not valid or the file cannot be written.
bool InstallIconFile(const std::string& themeFolder, const std::string& name, int size, std::string_view bytes);

// Removes every picture of the icon in the theme, at whatever size or
// context folder it lies (<theme>/*/*/<name>.png|.svg|.xpm), and the
// folders that become empty. Returns the number of files removed.
int RemoveIconFiles(const std::string& themeFolder, const std::string& name);

// Removes the icon from the user's and the all-users theme and refreshes
// both (what an uninstaller does). Returns the number of files removed.
int RemoveIconFromThemes(const std::string& name);

// Lets a desktop see the change at once: runs gtk-update-icon-cache on the
// theme folder when the program is present (its absence is no error) and
// touches the folder, which is how GTK notices a changed theme.
void RefreshIconCache(const std::string& themeFolder);

}  // namespace platform
