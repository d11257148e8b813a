#pragma once
// A TCP server on the loopback for one client at a time, driven by the test
// thread: every call returns at once, or polls with a bound.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wirelab::test {

class TcpPeer {
public:
    // Listens on address ("127.0.0.1" or "::1") at a port the kernel picks;
    // Listening() is false when that failed. Without listen the port is only
    // held: a connect there is refused, and no other program gets the port.
    explicit TcpPeer(const char* address = "127.0.0.1", bool listen = true);
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool Listening() const { return listener_ >= 0 && listening_; }
    // Lets the port go: connects there are refused (the connection to a
    // client stays). ListenAgain takes the same port again.
    void StopListening();
    bool ListenAgain();
    std::uint16_t Port() const { return port_; }
    // A small receive window for the connections accepted from now on, as of a
    // server that takes little at a time: a client's data then waits in the
    // client's kernel while this side does not read.
    void LimitReceiveBuffer(int bytes);
    // True once a client is connected; accepts one that waits.
    bool Accept();
    bool Connected() const { return client_ >= 0; }

    // Writes what the kernel takes now; the count taken.
    std::size_t SendSome(const std::uint8_t* data, std::size_t length);
    // Writes all of bytes, waiting for room at most about a second.
    bool Send(const std::vector<std::uint8_t>& bytes);
    // What has arrived so far, never waiting.
    std::vector<std::uint8_t> Read();
    // The client closed its side (a read found the end).
    bool ClientClosed() const { return clientClosed_; }
    // Closes the connection to the client; with reset the kernel sends RST.
    void Close(bool reset = false);

private:
    std::string address_;
    int listener_ = -1;
    int client_ = -1;
    std::uint16_t port_ = 0;
    bool clientClosed_ = false;
    bool listening_ = false;
};

}  // namespace wirelab::test
