// The holder's side of the raise request a later installer copy sends: the
// main loop watches the instance lock's pipe and brings this process's
// windows to the front when a request arrives.
#pragma once

#include "app/InstanceLock.h"

// Main thread, after GTK was initialised. lock is borrowed and lives until
// the process ends.
void WatchRaiseRequests(InstanceLock& lock);
