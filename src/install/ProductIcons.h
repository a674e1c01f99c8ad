// The product's icon in the desktop's icon theme, so that its menu entries
// and desktop shortcut show it (they name it by the product's id, never by a
// program file, which no desktop can draw). The pictures come from the
// package when it carries them in the theme's own layout
// (<install folder>/icons/hicolor/<size>x<size>/apps/<id>.png and
// .../scalable/apps/<id>.svg); else the installer's own product mark, which
// the build renders at every theme size. Uninstallers remove it with
// platform::RemoveIconFromThemes.
#pragma once

#include <string>

struct ProductIconRequest {
    std::string installFolder;
    std::string iconId;  // the product's id; names the icon files
    // Also into the all-users theme, beside the all-users menu entries.
    bool allUsers = false;
};

// Installs the icon into the user's theme (and the all-users one when asked
// and writable) and refreshes the theme caches. True when the user's theme
// got at least one picture; a failure is logged and does not stop the
// installation.
bool InstallProductIcons(const ProductIconRequest& request);
