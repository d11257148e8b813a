// A TCP connection over POSIX sockets. Name lookups run on a worker thread
// of their own: getaddrinfo blocks, and a tick must not. The thread owns its
// copy of the name and a shared result, so a link destroyed while the lookup
// runs neither waits for it nor is touched by it afterwards. (getaddrinfo_a
// would save the thread but ties its request block to the caller until the
// lookup ends, and gai_cancel cannot stop a lookup that is running.)

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "channels/net/NetLink.h"

namespace wirelab {

namespace {

// The one place where errno becomes a link status.
tNetStatus StatusOfErrno(int error) {
    switch (error) {
        case 0:
            return tNetStatus::Ok;
        case ECONNREFUSED:
            return tNetStatus::Refused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case ETIMEDOUT:
            return tNetStatus::Unreachable;
        case ECONNRESET:
        case EPIPE:
        case ECONNABORTED:
            return tNetStatus::Closed;
        default:
            return tNetStatus::Failed;
    }
}

// The one place where a resolver's code becomes a link status.
tNetStatus StatusOfLookup(int error) {
    switch (error) {
        case 0:
            return tNetStatus::Ok;
        case EAI_SYSTEM:
        case EAI_MEMORY:
            return tNetStatus::Failed;
        default:
            return tNetStatus::NotFound;
    }
}

struct tAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

struct tLookup {
    int error = 0;  // of getaddrinfo; 0 when addresses holds the answer
    std::vector<tAddress> addresses;
};

tLookup Resolve(const std::string& host, std::uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: on a machine with loopback only it would hide
    // "localhost" itself.
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    tLookup lookup;
    lookup.error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (lookup.error != 0) return lookup;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        tAddress address;
        std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        lookup.addresses.push_back(address);
    }
    freeaddrinfo(list);
    return lookup;
}

std::string AddressText(const tAddress& address) {
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address.address), address.length, host,
                    sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (address.address.ss_family == AF_INET6) return "[" + std::string(host) + "]:" + service;
    return std::string(host) + ":" + service;
}

// "[::1]" names the address ::1.
std::string BareHost(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

class tPosixNetLink final : public tNetLink {
public:
    tPosixNetLink(const std::string& host, std::uint16_t port);
    ~tPosixNetLink() override { CloseSocket(); }
    tPosixNetLink(const tPosixNetLink&) = delete;
    tPosixNetLink& operator=(const tPosixNetLink&) = delete;

    tNetStatus PollConnect() override;
    tNetStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override;
    tNetStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override;
    void Finish(std::chrono::milliseconds bound) override;
    tWaitFd Wait() const override;
    std::string Peer() const override { return peer_; }
    std::string Reason() const override { return reason_; }

private:
    enum class tPhase { LookingUp, Trying, Connecting, Connected, Failed };

    tNetStatus TakeLookup(const tLookup& lookup);
    tNetStatus TryNextAddress();
    tNetStatus Fail(int error);
    tNetStatus Drop(int error);
    void CloseSocket();
    // What the peer's side of the connection did while it is finished.
    enum class tArrival { Open, Ended, Failed };
    tArrival DropArrived(std::chrono::steady_clock::time_point end);
    std::size_t Unacknowledged() const;

    tPhase phase_ = tPhase::LookingUp;
    std::future<tLookup> lookup_;
    std::vector<tAddress> addresses_;
    std::size_t next_ = 0;
    int fd_ = -1;
    tNetStatus failure_ = tNetStatus::Failed;
    std::string peer_;
    std::string reason_;
};

tPosixNetLink::tPosixNetLink(const std::string& host, std::uint16_t port)
    : peer_(host + ":" + std::to_string(port)) {
    const std::string bare = BareHost(host);
    // An address is read at once and never reaches a resolver.
    tLookup literal = Resolve(bare, port, AI_NUMERICHOST);
    if (literal.error != EAI_NONAME) {
        TakeLookup(literal);
        return;
    }
    std::promise<tLookup> promise;
    lookup_ = promise.get_future();
    try {
        std::thread([bare, port, promise = std::move(promise)]() mutable {
            promise.set_value(Resolve(bare, port, 0));
        }).detach();
    } catch (const std::system_error&) {
        reason_ = "no thread for the name lookup";
        phase_ = tPhase::Failed;
    }
}

tNetStatus tPosixNetLink::TakeLookup(const tLookup& lookup) {
    if (lookup.error != 0) {
        reason_ = gai_strerror(lookup.error);
        phase_ = tPhase::Failed;
        failure_ = StatusOfLookup(lookup.error);
        return failure_;
    }
    addresses_ = lookup.addresses;
    phase_ = tPhase::Trying;
    return tNetStatus::Pending;
}

tNetStatus tPosixNetLink::PollConnect() {
    switch (phase_) {
        case tPhase::LookingUp:
            if (lookup_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return tNetStatus::Pending;
            if (TakeLookup(lookup_.get()) != tNetStatus::Pending) return failure_;
            [[fallthrough]];
        case tPhase::Trying:
            return TryNextAddress();
        case tPhase::Connecting: {
            pollfd wait{fd_, POLLOUT, 0};
            if (poll(&wait, 1, 0) == 0) return tNetStatus::Pending;
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error != 0) {
                Fail(error);
                return TryNextAddress();
            }
            phase_ = tPhase::Connected;
            return tNetStatus::Ok;
        }
        case tPhase::Connected:
            return tNetStatus::Ok;
        case tPhase::Failed:
            break;
    }
    return failure_;
}

tWaitFd tPosixNetLink::Wait() const {
    switch (phase_) {
        case tPhase::Connecting:
            return {fd_, POLLOUT};
        case tPhase::Connected:
            return {fd_, POLLIN};
        case tPhase::LookingUp:
        case tPhase::Trying:
        case tPhase::Failed:
            break;
    }
    return {-1, 0};
}

// Starts the connect to the next address; refused and unreachable addresses
// give way to the next one at once.
tNetStatus tPosixNetLink::TryNextAddress() {
    while (next_ < addresses_.size()) {
        const tAddress& address = addresses_[next_++];
        peer_ = AddressText(address);
        fd_ = socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            Fail(errno);
            continue;
        }
        // A serial line sends each byte as it comes; Nagle's wait would stall
        // short frames behind the peer's delayed acknowledgement.
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address.address), address.length) ==
            0) {
            phase_ = tPhase::Connected;
            return tNetStatus::Ok;
        }
        if (errno == EINPROGRESS) {
            phase_ = tPhase::Connecting;
            return tNetStatus::Pending;
        }
        Fail(errno);
    }
    phase_ = tPhase::Failed;
    return failure_;
}

tNetStatus tPosixNetLink::Fail(int error) {
    CloseSocket();
    failure_ = StatusOfErrno(error);
    reason_ = std::strerror(error);
    return failure_;
}

void tPosixNetLink::CloseSocket() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

tNetStatus tPosixNetLink::Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (phase_ != tPhase::Connected) return tNetStatus::Failed;
    if (capacity == 0) return tNetStatus::Ok;
    const ssize_t count = recv(fd_, data, capacity, 0);
    if (count > 0) {
        got = static_cast<std::size_t>(count);
        return tNetStatus::Ok;
    }
    if (count == 0) {
        reason_ = "closed by peer";
        return Drop(0);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return tNetStatus::Ok;
    return Drop(errno);
}

tNetStatus tPosixNetLink::Write(const std::uint8_t* data, std::size_t length,
                                std::size_t& written) {
    written = 0;
    if (phase_ != tPhase::Connected) return tNetStatus::Failed;
    if (length == 0) return tNetStatus::Ok;
    // MSG_NOSIGNAL: a peer that has gone must not end the program by SIGPIPE.
    const ssize_t count = send(fd_, data, length, MSG_NOSIGNAL);
    if (count >= 0) {
        written = static_cast<std::size_t>(count);
        return tNetStatus::Ok;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return tNetStatus::Ok;
    return Drop(errno);
}

void tPosixNetLink::Finish(std::chrono::milliseconds bound) {
    if (phase_ != tPhase::Connected) return;
    phase_ = tPhase::Failed;
    const auto end = std::chrono::steady_clock::now() + bound;
    tArrival arrival = DropArrived(end);
    shutdown(fd_, SHUT_WR);
    // Waits in short steps: the peer's acknowledgements wake nobody.
    constexpr int kStepMs = 10;
    while (arrival != tArrival::Failed && Unacknowledged() > 0 &&
           std::chrono::steady_clock::now() < end) {
        if (arrival == tArrival::Ended) {
            poll(nullptr, 0, kStepMs);
            continue;
        }
        pollfd wait{fd_, POLLIN, 0};
        poll(&wait, 1, kStepMs);
        arrival = DropArrived(end);
    }
    CloseSocket();
}

// Reads and drops what has arrived, until nothing waits or the time is up.
tPosixNetLink::tArrival tPosixNetLink::DropArrived(std::chrono::steady_clock::time_point end) {
    std::array<std::uint8_t, 4096> sink{};
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t count = recv(fd_, sink.data(), sink.size(), 0);
        if (count > 0) continue;
        if (count == 0) return tArrival::Ended;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? tArrival::Open
                                                                         : tArrival::Failed;
    }
    return tArrival::Open;
}

// Bytes sent that the peer has not acknowledged yet.
std::size_t tPosixNetLink::Unacknowledged() const {
    int count = 0;
    if (ioctl(fd_, SIOCOUTQ, &count) != 0) return 0;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// The connection is over: error 0 is the peer's orderly close.
tNetStatus tPosixNetLink::Drop(int error) {
    phase_ = tPhase::Failed;
    if (error == 0) {
        CloseSocket();
        return failure_ = tNetStatus::Closed;
    }
    return Fail(error);
}

}  // namespace

std::unique_ptr<tNetLink> OpenPosixNetLink(const std::string& host, std::uint16_t port) {
    return std::make_unique<tPosixNetLink>(host, port);
}

}  // namespace wirelab
