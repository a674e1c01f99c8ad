/*
 * Sets up a throwaway PostgreSQL cluster for tests. The constructor finds the newest installed
 * server, runs initdb in a TempDir, starts a watcher shell and then starts the server on a Unix
 * socket in that folder, keeping the first failure in error_. Every tool runs through Run, as the
 * user nobody when the tests run as root. The destructor stops the server and writes "done" so the
 * watcher exits quietly; if the pipe closes without that word, the watcher stops the server at
 * once and removes the folder. Shared builds one instance per process and deletes it at exit.
 */
#include "support/PostgresServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>

namespace {

constexpr auto kToolTimeout = std::chrono::seconds(120);
constexpr const char* kUser = "mss";

// The newest server installed, e.g. /usr/lib/postgresql/15/bin.
std::string FindBinaries() {
    std::string best;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const std::string bin = entry.path().string() + "/bin";
        // Keeps the greatest path, by string comparison, among folders with an executable initdb;
        // a missing /usr/lib/postgresql leaves it empty, since the error code is ignored.
        if (access((bin + "/initdb").c_str(), X_OK) == 0 && bin > best) best = bin;
    }
    return best;
}

void HandOver(const std::string& path, const RunAsUser& user) {
    std::error_code ignored;
    // The first failed chown ends the hand-over; lchown changes links themselves rather than their
    // targets.
    if (chown(path.c_str(), user.uid, user.gid) != 0) return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
        if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) return;
    }
}

}  // namespace

PostgresServer::PostgresServer() {
    // The order matters: the watcher needs binaries_ and folder_ from Initialise, and the server
    // starts only once a watcher can clean up after it.
    ok_ = Initialise() && StartWatcher() && Start();
}

PostgresServer::~PostgresServer() {
    Stop();
    if (watcher_.Input() >= 0) {
        const char done[] = "done\n";
        // `sizeof done - 1` leaves out the terminating NUL, so exactly "done\n" is sent.
        [[maybe_unused]] const ssize_t ignored = write(watcher_.Input(), done, sizeof done - 1);
    }
    watcher_.Stop();
}

bool PostgresServer::StartWatcher() {
    // The script reads one line: "done" from a destructor that stopped the
    // server itself, or nothing when this process died.
    const std::string script =
        "read -r word; [ \"$word\" = done ] && exit 0; "
        "\"$0\"/pg_ctl -D \"$1\"/data -m immediate -w -t 30 stop >/dev/null 2>&1; rm -rf \"$1\"";
    TestProcessOptions options;
    // setsid: out of this program's process group, so a kill of the group spares it.
    options.argv = {"setsid", "sh", "-c", script, binaries_, folder_->path()};
    options.input = ChildStream::Pipe;
    options.output = ChildStream::Null;
    options.errors = ChildStream::Null;
    // The watcher runs as the same user as the server, so it can stop the server and delete the
    // folder.
    options.user = user_;
    std::string why;
    if (!watcher_.Start(options, &why)) {
        error_ = "the server's watcher did not start: " + why;
        return false;
    }
    return true;
}

bool PostgresServer::Run(const std::vector<std::string>& argv, const std::string& what) {
    const ToolResult result = RunTool(argv, kToolTimeout, {"LC_ALL=C"}, user_);
    if (result.exitCode != 0) {
        error_ = what + " failed (" + std::to_string(result.exitCode) + "): " + result.output + result.error;
        return false;
    }
    return true;
}

bool PostgresServer::Initialise() {
    binaries_ = FindBinaries();
    if (binaries_.empty()) {
        error_ = "no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql package)";
        return false;
    }
    folder_ = std::make_unique<TempDir>();
    socketFolder_ = folder_->path();
    // PostgreSQL refuses to run as root, so the folder is handed to nobody and every tool runs as
    // nobody.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            error_ = "no user nobody to run PostgreSQL as";
            return false;
        }
        user_ = RunAsUser{nobody->pw_uid, nobody->pw_gid};
        HandOver(folder_->path(), *user_);
    }
    return Run({binaries_ + "/initdb", "-D", folder_->Path("data"), "-U", kUser, "--auth=trust", "--no-sync",
                "-E", "UTF8", "--locale=C"},
               "initdb");
}

bool PostgresServer::Start() {
    if (running_) return true;
    // Only the socket: no TCP port, so parallel test programs never collide.
    const std::string options = "-c listen_addresses='' -k " + socketFolder_ + " -F";
    running_ = Run({binaries_ + "/pg_ctl", "-D", folder_->Path("data"), "-l", folder_->Path("server.log"), "-o",
                    options, "-w", "-t", "60", "start"},
                   "pg_ctl start");
    return running_;
}

bool PostgresServer::Stop() {
    if (!running_) return true;
    // When the stop fails, running_ stays true, so a later Stop or the destructor tries again.
    running_ = !Run({binaries_ + "/pg_ctl", "-D", folder_->Path("data"), "-m", "fast", "-w", "-t", "60", "stop"},
                    "pg_ctl stop");
    return !running_;
}

std::string PostgresServer::Address(const std::string& database) const {
    return "postgresql://" + std::string(kUser) + "@/" + database + "?host=" + socketFolder_;
}

std::string PostgresServer::CreateDatabase(const std::string& name) {
    // Returns an empty string on failure, with the reason in error_.
    if (!Run({binaries_ + "/createdb", "-h", socketFolder_, "-U", kUser, name}, "createdb " + name)) return {};
    return Address(name);
}

namespace {

std::once_flag sharedOnce;
PostgresServer* sharedServer = nullptr;
std::string sharedError;

}  // namespace

PostgresServer* PostgresServer::Shared() {
    // call_once builds at most one server for concurrent callers. A failed build is not retried:
    // every later caller gets null, and SharedError returns the saved reason.
    std::call_once(sharedOnce, [] {
        auto* server = new PostgresServer();
        if (server->ok()) {
            sharedServer = server;
            // Stopped when the test program ends, however its tests went.
            std::atexit([] { delete sharedServer; });
        } else {
            sharedError = server->error();
            delete server;
        }
    });
    return sharedServer;
}

const std::string& PostgresServer::SharedError() {
    return sharedError;
}
