// One installer per user at a time. The first copy holds an exclusive lock on
// a file in the user's runtime folder (or, without one, the product's data
// folder); the kernel drops the lock when the process ends, however it ends,
// so a copy that was killed never blocks the next. Beside the lock, the
// holder listens on a named pipe: a later copy writes one byte into it to ask
// the holder to bring its window to the front, then leaves.
#pragma once

#include <string>

class InstanceLock {
public:
    enum class Outcome {
        Acquired,        // this process is the installer now
        HeldByAnother,   // another copy runs
        Unavailable,     // no folder or no lock could be made: run unguarded
    };

    InstanceLock() = default;
    ~InstanceLock();  // releases the lock
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // $XDG_RUNTIME_DIR/mirvak-serac-studio when that folder is this user's,
    // else the product's data folder under $XDG_DATA_HOME; empty when neither
    // can be determined.
    static std::string DefaultFolder();

    // Takes the lock in folder (made when missing), and on success opens the
    // pipe that later copies write into.
    Outcome Acquire(const std::string& folder);

    // The holder: the pipe's descriptor, readable when a later copy asked for
    // the window; -1 without one.
    int RaiseRequestFd() const { return pipeFd_; }
    // The holder: reads every pending request; how many there were.
    int TakeRaiseRequests();

    // A later copy: asks the holder in folder to bring its window forward.
    // False when no holder listens there (it is still starting, or gone).
    static bool AskHolderToRaise(const std::string& folder);

private:
    int lockFd_ = -1;
    int pipeFd_ = -1;
};
