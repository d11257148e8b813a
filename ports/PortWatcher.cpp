// The port watcher over inotify. udev makes dev/serial and dev/serial/by-id
// with the first adapter and removes them with the last, so their watches
// are set and dropped as they come and go.

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ports/PortFiles.h"
#include "ports/Ports.h"

namespace wirelab {

namespace {

constexpr std::uint32_t kNodeEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kArrived = IN_CREATE | IN_MOVED_TO;

// One Poll() reads at most this many buffers; what is left keeps the fd
// readable for the next one.
constexpr int kMaxReads = 16;

std::string ErrorText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

tPortWatcher::tPortWatcher(const tPortRoots& roots) : dev_(roots.dev) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        error_ = ErrorText("inotify");
        return;
    }
    devWatch_ = Watch(dev_, kNodeEvents);
    if (devWatch_ < 0) {
        error_ = ErrorText(dev_);
        return;
    }
    WatchSerialFolders();
}

tPortWatcher::~tPortWatcher() {
    if (fd_ >= 0) close(fd_);
}

int tPortWatcher::Watch(const std::string& folder, std::uint32_t mask) {
    return inotify_add_watch(fd_, folder.c_str(), mask | IN_ONLYDIR);
}

// Either folder may have appeared before its watch was set: watching both
// whenever one appears misses nothing made after that.
void tPortWatcher::WatchSerialFolders() {
    const std::filesystem::path byId = ByIdFolder(dev_);
    if (serialWatch_ < 0) serialWatch_ = Watch(byId.parent_path().string(), kFolderEvents);
    if (byIdWatch_ < 0) byIdWatch_ = Watch(byId.string(), kFolderEvents);
}

bool tPortWatcher::Poll() {
    if (!Watching()) return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (int round = 0; round < kMaxReads; ++round) {
        const ssize_t count = read(fd_, buffer, sizeof buffer);
        if (count <= 0) break;
        for (ssize_t at = 0; at < count;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const std::string name = event.len > 0 ? buffer + at + sizeof event : "";
            changed |= Take(event.wd, event.mask, name);
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return changed;
}

bool tPortWatcher::Take(int wd, std::uint32_t mask, const std::string& name) {
    if (mask & IN_Q_OVERFLOW) {
        WatchSerialFolders();
        return true;
    }
    if (mask & IN_IGNORED) return Dropped(wd);
    if (wd == byIdWatch_) return true;
    const char* folder = wd == devWatch_ ? "serial" : wd == serialWatch_ ? "by-id" : nullptr;
    if (folder == nullptr) return false;
    if (name == folder) {
        if (mask & kArrived) WatchSerialFolders();
        return true;
    }
    return wd == devWatch_ && KindOfName(name).has_value();
}

// The kernel drops a watch when its folder goes.
bool tPortWatcher::Dropped(int wd) {
    if (wd == devWatch_) {
        devWatch_ = -1;
        error_ = dev_ + " was removed";
        return true;
    }
    if (wd == serialWatch_)
        serialWatch_ = -1;
    else if (wd == byIdWatch_)
        byIdWatch_ = -1;
    else
        return false;
    // The folder may be back already, its creation taken while the old watch stood.
    WatchSerialFolders();
    return true;
}

}  // namespace wirelab
