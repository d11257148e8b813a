#include "tests/support/Ser2net.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/PollUntil.h"

extern char** environ;

namespace wirelab::test {

namespace {

// Polls of 10 ms: ser2net listens within a few of them.
constexpr int kStartPolls = 500;
constexpr int kStopPolls = 200;
constexpr int kStartAttempts = 3;

void Pause() {
    poll(nullptr, 0, 10);
}

// A port the kernel had free a moment ago; ser2net binds it soon after, and
// a start that loses the race is tried again with others.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Whether the kernel lists a socket listening on 127.0.0.1:port; reading the
// table does not connect, so ser2net opens no session for the probe.
bool Listens(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

// The path of an installed program, or "".
std::string Installed(const std::string& name) {
    std::vector<std::string> folders{"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::istringstream entries(path);
        for (std::string folder; std::getline(entries, folder, ':');) folders.push_back(folder);
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder;
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

std::string Ser2net::Program() {
    return Installed("ser2net");
}

std::string Ser2net::Tracer() {
    return Installed("strace");
}

Ser2net::Ser2net(const std::string& device, bool traced) : device_(device), traced_(traced) {
    const std::string program = Program();
    if (program.empty()) {
        error_ = "ser2net is not installed";
        return;
    }
    std::array<char, 64> folder{};
    std::snprintf(folder.data(), folder.size(), "/tmp/wirelab-ser2net-XXXXXX");
    if (mkdtemp(folder.data()) == nullptr) {
        error_ = "no folder for the ser2net configuration";
        return;
    }
    folder_ = folder.data();
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        error_.clear();
        rfc2217Port_ = FreePort();
        rawPort_ = FreePort();
        if (Start(program) && AwaitListening()) return;
        Stop();
    }
}

bool Ser2net::Restart() {
    Stop();
    error_.clear();
    if (Start(Program()) && AwaitListening()) return true;
    Stop();
    return false;
}

Ser2net::~Ser2net() {
    Stop();
    if (folder_.empty()) return;
    for (const char* file : {"/ser2net.yaml", "/ser2net.pid", "/ser2net.log", "/ioctl.txt"})
        std::remove((folder_ + file).c_str());
    rmdir(folder_.c_str());
}

bool Ser2net::Start(const std::string& program) {
    const std::string& device = device_;
    const std::string config = folder_ + "/ser2net.yaml";
    std::ofstream(config) << "connection: &rfc2217\n"
                          << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217Port_ << "\n"
                          << "  connector: serialdev," << device << ",9600n81,local\n"
                          << "connection: &raw\n"
                          << "  accepter: tcp,127.0.0.1," << rawPort_ << "\n"
                          << "  connector: serialdev," << device << ",9600n81,local\n";
    const std::string log = folder_ + "/ser2net.log";
    const std::string pidFile = folder_ + "/ser2net.pid";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // ser2net must hold no copy of the test's pty masters and sockets, or a
    // master the test closes would stay open in it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // -n: stay in the foreground; -u: no UUCP lock files; -P: a pid file of
    // its own, so that runs side by side do not meet.
    std::vector<std::string> words{program, "-n", "-u", "-c", config, "-P", pidFile};
    if (traced_) {
        const std::string tracer = Tracer();
        words.insert(words.begin(),
                     {tracer, "-f", "-qq", "-e", "trace=ioctl", "-o", folder_ + "/ioctl.txt"});
    }
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int failed =
        posix_spawn(&pid_, words.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        error_ = "ser2net could not be started";
        return false;
    }
    return true;
}

bool Ser2net::AwaitListening() {
    bool ended = false;
    const bool listening = PollUntil(
        [&] {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            return ended || (Listens(rfc2217Port_) && Listens(rawPort_));
        },
        Pause, tBound::Steps(kStartPolls));
    if (ended) {
        pid_ = -1;
        error_ = "ser2net ended at start: " + FileText("/ser2net.log");
        return false;
    }
    if (!listening) error_ = "ser2net did not listen within 5 s";
    return listening;
}

std::string Ser2net::FileText(const char* name) const {
    std::ifstream file(folder_ + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Ser2net::IoctlTrace() const {
    return FileText("/ioctl.txt");
}

// strace lets a program it started go on when it is ended itself: the server
// is ended, and strace ends with it.
pid_t Ser2net::ServerPid() const {
    if (!traced_) return pid_;
    const pid_t server = static_cast<pid_t>(std::atoi(FileText("/ser2net.pid").c_str()));
    return server > 0 ? server : pid_;
}

void Ser2net::Stop() {
    if (pid_ <= 0) return;
    kill(ServerPid(), SIGTERM);
    const bool ended = PollUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, Pause,
                                 tBound::Steps(kStopPolls));
    if (!ended) {
        kill(ServerPid(), SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

}  // namespace wirelab::test
