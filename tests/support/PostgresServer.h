// A real PostgreSQL server for one test program: a new cluster made with
// initdb in a temporary folder, listening only on a Unix socket in that
// folder (no port to collide with parallel tests), with trust
// authentication for the one user "mss". As root (CI) the server runs as the
// user nobody, since PostgreSQL refuses to run as root. Stop and Start let a
// test take the server away and bring it back with the same data.
//
// The server is a daemon: it would outlive a test program that dies without
// unwinding (a crash, a kill on timeout). A watcher in a session of its own
// waits on a pipe from this object; when the pipe closes without the word
// that all is done, it stops the server at once and removes the folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/TempDir.h"
#include "support/TestProcess.h"

class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // A new empty database; its "postgresql://" address, or empty on failure.
    std::string CreateDatabase(const std::string& name);
    // The address of a database of this server.
    std::string Address(const std::string& database) const;

    bool Stop();
    bool Start();

    // The folder that holds the cluster and the socket.
    const std::string& folder() const { return socketFolder_; }

    // The server of this test program, made on first use and stopped at its
    // end; null (with the reason in SharedError) when it cannot run here.
    static PostgresServer* Shared();
    static const std::string& SharedError();

private:
    bool Initialise();
    bool Run(const std::vector<std::string>& argv, const std::string& what);
    bool StartWatcher();

    std::unique_ptr<TempDir> folder_;
    std::string binaries_;
    std::string socketFolder_;
    std::optional<RunAsUser> user_;
    TestProcess watcher_;
    bool running_ = false;
    bool ok_ = false;
    std::string error_;
};
