/*
 * Runs headless Chromium as a child process and speaks the DevTools protocol with it over two
 * pipes, placed at the child's descriptors 3 and 4, as NUL-terminated JSON messages. Start builds
 * the command line and the environment, then forks and execs. Call writes one command with a new
 * id and reads messages until the answer carrying that id arrives. ReadMessage cuts the byte
 * stream at each NUL, and Handle files every message either as an event name, which is only
 * counted, or as an answer kept until its Call takes it. Stop asks the browser to close, then
 * kills what is left of its process group and closes the pipes.
 */
#include "support/DevToolsPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How much of the end of the browser's output log MessagesTail returns for error reports.
constexpr std::size_t kMessagesTailBytes = 3000;
// Answers and events bigger than this are not what a test page makes.
constexpr std::size_t kMaxMessageBytes = 256 * 1024 * 1024;

// A descriptor moved above the ones the child's layout takes (0 to 4), so
// that putting one in place never overwrites another.
int AboveChildLayout(int fd) {
    // Negative values, such as a failed open, pass through unchanged. Without the move,
    // dup2(commands[0], 3) could replace an answers descriptor that happened to be 3 before it was
    // put at 4.
    if (fd < 0 || fd > 4) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// At least 0, so poll returns at once after the deadline, and at most 60000, so the count fits
// poll's int argument.
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

DevToolsPipe::~DevToolsPipe() {
    Stop();
}

bool DevToolsPipe::Start(const ChromiumOptions& options, std::string& error) {
    const std::string program = HeadlessChromium::Program(error);
    if (program.empty()) return false;
    // A fresh profile folder for each start; it also holds messages.txt with the browser's output.
    profile_ = std::make_unique<TempDir>();
    std::vector<std::string> args = HeadlessChromium::Arguments(program, profile_->path(), options);
    args.push_back("--remote-debugging-pipe");
    args.push_back("about:blank");
    std::vector<std::string> environment = HeadlessChromium::Environment(profile_->path());
    // Each inherited variable is added unless the list already sets one of that name, compared up
    // to and including the '=': an own HOME=/tmp/p keeps an inherited HOME out.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& own) {
            return text.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0;
        });
        if (!replaced) environment.push_back(text);
    }
    // argv and envp point into args and environment, which must stay unchanged until execve.
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int commands[2], answers[2];
    // Every descriptor is close-on-exec, so only the copies that dup2 puts at 0 to 4 reach the
    // browser, because dup2 does not carry that flag over.
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        error = "cannot make the DevTools pipes";
        return false;
    }
    for (int* fd : {&commands[0], &commands[1], &answers[0], &answers[1]}) *fd = AboveChildLayout(*fd);
    const std::string messagesPath = profile_->Path("messages.txt");
    // The browser's stdout and stderr both go to this file, which MessagesTail reads back.
    const int messages = AboveChildLayout(open(messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const int nothing = AboveChildLayout(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Taken before fork, so the child can tell whether the parent had already died before the
    // death signal was set up.
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ == 0) {
        // Between fork and exec: async-signal-safe calls only.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that exited before prctl took effect would never send the death signal, so the
        // child gives up.
        if (getppid() != parent) _exit(127);
        // The browser gets its own process group, so Stop can end it and every process it starts
        // with one signal.
        setpgid(0, 0);
        // 0 reads /dev/null, 1 and 2 write the messages file, 3 reads commands and 4 writes
        // answers, as --remote-debugging-pipe expects.
        if (dup2(nothing, 0) < 0 || dup2(messages, 1) < 0 || dup2(messages, 2) < 0 || dup2(commands[0], 3) < 0 ||
            dup2(answers[1], 4) < 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes the child's ends, so reading fromBrowser_ gives end of file once the
    // browser has closed its copy.
    close(commands[0]);
    close(answers[1]);
    close(messages);
    close(nothing);
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    if (pid_ < 0) {
        error = "cannot start chromium";
        return false;
    }
    // The group is set from both sides, so a kill of the group never misses.
    setpgid(pid_, pid_);
    signal(SIGPIPE, SIG_IGN);  // a browser that died shows as a write error, not as this test's end
    return true;
}

void DevToolsPipe::Stop() {
    if (pid_ > 0) {
        std::string ignored;
        // The empty session id makes this a browser-level command. Errors are dropped, and with
        // SIGPIPE ignored, a browser that already died cannot end the test here.
        Call("Browser.close", "{}", "", Clock::now() + std::chrono::seconds(5), ignored);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        // Checks every 20 ms without blocking, so a browser that ignores Browser.close holds Stop
        // for at most 5 more seconds.
        while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Whatever of the browser's group is left (renderers, the zygote).
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, WNOHANG);
        pid_ = -1;
    }
    // Resetting pid_ and the descriptors to -1 makes a repeated Stop, such as the one in the
    // destructor, do nothing, and a later Call then reports that the browser is not running.
    for (int* fd : {&toBrowser_, &fromBrowser_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// Empty before any Start; otherwise at most the last kMessagesTailBytes bytes: a 5000-byte log
// gives its last 3000.
std::string DevToolsPipe::MessagesTail() const {
    if (!profile_) return {};
    const std::string text = TempDir::ReadFile(profile_->Path("messages.txt"));
    return text.size() <= kMessagesTailBytes ? text : text.substr(text.size() - kMessagesTailBytes);
}

// Returns after one complete message. Bytes past its NUL stay in pending_ for the next call, and
// more is read from the pipe only when no NUL is buffered.
bool DevToolsPipe::ReadMessage(Clock::time_point deadline, std::string& error) {
    while (true) {
        const std::size_t end = pending_.find('\0');
        if (end != std::string::npos) {
            const std::string text = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            std::size_t errorOffset = 0;
            std::unique_ptr<JsonNode> message = ParseJson(text, kMaxJsonDepth, errorOffset);
            if (!message || message->type != JsonType::Object) {
                error = "chromium sent a message that is not a JSON object";
                return false;
            }
            Handle(std::move(message));
            return true;
        }
        // Checked only while no NUL has arrived, so a message that never ends cannot grow the
        // buffer much beyond this limit.
        if (pending_.size() > kMaxMessageBytes) {
            error = "chromium sent a message over the size a test expects";
            return false;
        }
        pollfd wait{fromBrowser_, POLLIN, 0};
        const int ready = poll(&wait, 1, Remaining(deadline));
        // EINTR retries with the time left worked out again; 0 from poll means the deadline has
        // passed.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            error = "chromium did not answer in time";
            return false;
        }
        char buffer[65536];
        const ssize_t got = read(fromBrowser_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes means the browser closed its end of the pipe; the tail of its log is added to
        // the error.
        if (got <= 0) {
            error = "chromium ended; its messages end with:\n" + MessagesTail();
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// A message with a method is an event, of which only the name is kept, for counting; any other
// message is an answer, kept whole until the Call with its id takes it.
void DevToolsPipe::Handle(std::unique_ptr<JsonNode> message) {
    if (const JsonNode* method = FindJsonMember(*message, "method"); method != nullptr) {
        events_.push_back(method->text);
        return;
    }
    answers_.push_back(std::move(message));
}

std::unique_ptr<JsonNode> DevToolsPipe::Call(const std::string& method, const std::string& params,
                                             const std::string& sessionId, Clock::time_point deadline,
                                             std::string& error) {
    if (toBrowser_ < 0) {
        error = "chromium is not running";
        return nullptr;
    }
    // Ids rise by one with each command, so an answer matches only the call that sent it.
    const int id = nextId_++;
    std::string command = "{\"id\":" + std::to_string(id) + ",\"method\":" + PrintJson(*MakeJsonString(method), false) +
                          ",\"params\":" + params;
    if (!sessionId.empty()) command += ",\"sessionId\":" + PrintJson(*MakeJsonString(sessionId), false);
    command += "}";
    // The NUL ends the message on the pipe, the same framing ReadMessage expects from the browser.
    command.push_back('\0');
    // Loops over partial writes; a write error, such as EPIPE from a browser that has exited, ends
    // the call.
    for (std::size_t sent = 0; sent < command.size();) {
        const ssize_t wrote = write(toBrowser_, command.data() + sent, command.size() - sent);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            error = "chromium stopped reading commands";
            return nullptr;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    while (true) {
        // Answers stored while earlier calls or event waits were reading are searched first; if
        // none matches, one more message is read and the search repeats, until the deadline.
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            const JsonNode* answerId = FindJsonMember(**it, "id");
            if (answerId == nullptr || answerId->intValue != id) continue;
            std::unique_ptr<JsonNode> answer = std::move(*it);
            answers_.erase(it);
            // An error answer gives null, with the error's message, or the whole error object when
            // it has no message.
            if (const JsonNode* failure = FindJsonMember(*answer, "error"); failure != nullptr) {
                const JsonNode* text = FindJsonMember(*failure, "message");
                error = method + " failed: " + (text != nullptr ? text->text : PrintJson(*failure, false));
                return nullptr;
            }
            // Only the result member is returned, detached from the answer; an answer without one
            // gives an empty object, so null always means failure.
            for (auto& child : answer->children) {
                if (child->key == "result") return std::move(child);
            }
            return MakeJsonObject();
        }
        if (!ReadMessage(deadline, error)) return nullptr;
    }
}

// Counts every event of that name seen so far; callers compare totals taken before and after an
// action.
int DevToolsPipe::Events(const std::string& method) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), method));
}

bool DevToolsPipe::WaitForEvents(const std::string& method, int count, Clock::time_point deadline,
                                 std::string& error) {
    // Answers read while waiting are stored for the calls that wait for them.
    while (Events(method) < count) {
        if (!ReadMessage(deadline, error)) return false;
    }
    return true;
}
