// What a later installer copy shows when the running copy holds the lock but
// does not answer (still starting, or stuck): a short skinned message in the
// person's language, so that starting the installer from a menu is not met
// with silence.
#pragma once

// Main thread, before anything else touched GTK. Returns once the message
// was closed; false (and nothing shown) without a display.
bool ShowAnotherCopyNotice();
