#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/PollUntil.h"

extern char** environ;

namespace wirelab::test {

namespace {

void Pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed, errno " << errno;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

// A raw terminal: what the child writes arrives as it was written.
void Terminal(int fds[2]) {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&fds[0], &fds[1], nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed, errno " << errno;
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
}

CliProcess::CliProcess(std::vector<std::string> args, std::vector<std::string> env,
                       tChildOutput output) {
    // A child that stops reading must fail a write, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    Pipe(in);
    if (output == tChildOutput::Terminal)
        Terminal(out);
    else
        Pipe(out);
    Pipe(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The test's pseudo-terminal ends must not live on in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    args.insert(args.begin(), WIRELAB_CLI);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // A session of its own: no controlling terminal, so the program never
    // prompts on the terminal of whoever runs the tests.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const int spawned =
        posix_spawn(&pid_, WIRELAB_CLI, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << WIRELAB_CLI << ", error " << spawned;
        pid_ = -1;
    }
    close(in[0]);
    if (output == tChildOutput::Terminal)
        terminal_ = out[1];
    else
        close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Reap(true);
    }
    CloseFd(in_);
    CloseFd(out_fd_);
    CloseFd(err_fd_);
    CloseFd(terminal_);
}

namespace {

// 0 when all of bytes went, else the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty() && fd >= 0) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count <= 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

}  // namespace

void CliProcess::Write(std::string_view bytes) {
    if (const int error = WriteAll(in_, bytes); error != 0)
        ADD_FAILURE() << "writing to the child failed, errno " << error;
}

void CliProcess::Offer(std::string_view bytes) {
    if (const int error = WriteAll(in_, bytes); error != 0 && error != EPIPE)
        ADD_FAILURE() << "writing to the child failed, errno " << error;
}

void CliProcess::CloseInput() {
    CloseFd(in_);
}

void CliProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

void CliProcess::Collect(int timeoutMs) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    char chunk[4096];
    for (auto [fd, text] : {std::pair{out_fd_, &out_}, std::pair{err_fd_, &err_}}) {
        ssize_t count = 0;
        while (fd >= 0 && (count = read(fd, chunk, sizeof chunk)) > 0)
            text->append(chunk, static_cast<std::size_t>(count));
    }
}

void CliProcess::Reap(bool wait) {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    killed_ = WIFSIGNALED(status);
}

bool CliProcess::Until(const std::function<bool()>& done, const std::function<void()>& each,
                       std::chrono::milliseconds bound) {
    const auto more = [&] {
        if (each) each();
        Collect(1);
    };
    // What the child wrote before it ended is collected before the end is seen.
    more();
    PollUntil([&] { return done() || pid_ <= 0; },
              [&] {
                  Reap(false);
                  more();
              },
              tBound::RealTime(bound));
    return done();
}

int CliProcess::Exit(const std::function<void()>& each, std::chrono::milliseconds bound) {
    Until([this] { return pid_ <= 0; }, each, bound);
    if (pid_ > 0) {
        ADD_FAILURE() << "wirelab-cli did not end within the bound; killed";
        kill(pid_, SIGKILL);
        Reap(true);
        return -1;
    }
    Collect(0);
    return status_;
}

CliResult RunCli(std::vector<std::string> args, const std::string& input,
                 std::vector<std::string> env) {
    CliProcess child(std::move(args), std::move(env));
    child.Write(input);
    child.CloseInput();
    const int status = child.Exit();
    return {status, child.Out(), child.Err()};
}

std::string ExamplesDir() {
    return WIRELAB_EXAMPLES;
}

}  // namespace wirelab::test
