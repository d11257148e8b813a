#include "tests/support/TcpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "tests/support/PollUntil.h"

namespace wirelab::test {

namespace {

// Binds a non-blocking stream socket to address at port, 0 for one the kernel
// picks, and gives the port. A listener's closed connections wait out their
// time on its port; with reuse a listener taking the port again need not wait
// for them (a socket that only holds a port keeps it to itself).
int BoundSocket(const char* address, std::uint16_t& port, bool reuse) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (std::strchr(address, ':') != nullptr) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address, &v6->sin6_addr) != 1) return -1;
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        if (inet_pton(AF_INET, address, &v4->sin_addr) != 1) return -1;
        length = sizeof *v4;
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        close(fd);
        return -1;
    }
    port =
        ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return fd;
}

}  // namespace

TcpPeer::TcpPeer(const char* address, bool listening) : address_(address) {
    listener_ = BoundSocket(address, port_, listening);
    listening_ = listening && listener_ >= 0 && listen(listener_, 4) == 0;
}

void TcpPeer::StopListening() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    listening_ = false;
}

bool TcpPeer::ListenAgain() {
    StopListening();
    std::uint16_t port = port_;
    listener_ = BoundSocket(address_.c_str(), port, true);
    listening_ = listener_ >= 0 && port == port_ && listen(listener_, 4) == 0;
    return listening_;
}

void TcpPeer::LimitReceiveBuffer(int bytes) {
    if (listener_ >= 0) setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

TcpPeer::~TcpPeer() {
    Close();
    if (listener_ >= 0) close(listener_);
}

bool TcpPeer::Accept() {
    if (client_ >= 0) return true;
    if (!listening_) return false;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    clientClosed_ = false;
    if (client_ < 0) return false;
    // Each scripted step goes out at once, not behind the client's delayed ACK.
    const int on = 1;
    setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

std::size_t TcpPeer::SendSome(const std::uint8_t* data, std::size_t length) {
    if (client_ < 0 || length == 0) return 0;
    const ssize_t count = send(client_, data, length, MSG_NOSIGNAL);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

bool TcpPeer::Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    return PollUntil([&] { return done == bytes.size(); },
                     [&] {
                         done += SendSome(bytes.data() + done, bytes.size() - done);
                         if (done == bytes.size()) return;
                         pollfd room{client_, POLLOUT, 0};
                         poll(&room, 1, 10);
                     },
                     tBound::Steps(100));
}

std::vector<std::uint8_t> TcpPeer::Read() {
    std::vector<std::uint8_t> bytes;
    if (client_ < 0) return bytes;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        const ssize_t count = recv(client_, chunk.data(), chunk.size(), 0);
        if (count > 0) {
            bytes.insert(bytes.end(), chunk.data(), chunk.data() + count);
            continue;
        }
        if (count == 0) clientClosed_ = true;
        return bytes;
    }
}

void TcpPeer::Close(bool reset) {
    if (client_ < 0) return;
    if (reset) {
        const linger abort{1, 0};
        setsockopt(client_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(client_);
    client_ = -1;
}

}  // namespace wirelab::test
