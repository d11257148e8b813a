#pragma once
// A TCP connection as tChnNet sees it: a small platform interface with one
// POSIX implementation, and a hook through which tests put their own links in
// place of the network.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "channels/core/WaitFd.h"

namespace wirelab {

// Outcome of one platform call; errno and the resolver's codes are turned
// into it in one place.
enum class tNetStatus {
    Ok,           // the call did what was asked
    Pending,      // the name lookup or the connect is still under way
    NotFound,     // the host name is unknown
    Refused,      // nothing listens on the port (at every address tried)
    Unreachable,  // no route to the host, or the network is down
    Closed,       // the peer closed or reset the connection
    Failed,       // any other failure of the platform
};

// One connection, from the name lookup to the close. Destroying it closes the
// socket; a lookup still running is left to finish on its own.
class tNetLink {
public:
    virtual ~tNetLink() = default;
    // Moves the lookup and the connect on, never waiting: Pending until the
    // connection stands (Ok) or every address has failed.
    virtual tNetStatus PollConnect() = 0;
    // Never waits: got is the number of bytes read, 0 when none are waiting.
    virtual tNetStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) = 0;
    // Never waits: written is what the kernel took now, possibly 0.
    virtual tNetStatus Write(const std::uint8_t* data, std::size_t length,
                             std::size_t& written) = 0;
    // Ends the connection without losing what the kernel took to send: drops
    // what has arrived (a close with unread bytes resets the connection and
    // throws away what is still to be sent), ends the sending side, and waits
    // up to bound for the peer to take the rest, dropping what arrives
    // meanwhile. The link reads and writes no more afterwards.
    virtual void Finish(std::chrono::milliseconds bound) { static_cast<void>(bound); }
    // The socket to wait on: for room to write while the connect is under way,
    // for bytes to read once it stands; fd -1 while there is none (the name
    // lookup, a failed link) or for a link without one.
    virtual tWaitFd Wait() const { return {-1, 0}; }
    // "127.0.0.1:2217" or "[::1]:2217": the address connected or tried last,
    // before that the host and port asked for.
    virtual std::string Peer() const = 0;
    // The platform's words for the last failure ("Connection refused"), or "".
    virtual std::string Reason() const = 0;
};

using tNetLinkOpener =
    std::function<std::unique_ptr<tNetLink>(const std::string& host, std::uint16_t port)>;

// Starts a connection to host (a name, an IPv4 or IPv6 address, the latter
// also in brackets) through the opener in place (the POSIX one unless a test
// has put its own). Never waits and never fails here: PollConnect tells.
std::unique_ptr<tNetLink> OpenNetLink(const std::string& host, std::uint16_t port);

// Addresses need no lookup; a name is looked up by a worker thread of its own,
// so that no tick waits for a resolver.
std::unique_ptr<tNetLink> OpenPosixNetLink(const std::string& host, std::uint16_t port);

// Puts an opener in place for the whole process and returns the one before;
// an empty opener brings back OpenPosixNetLink.
tNetLinkOpener SetNetLinkOpener(tNetLinkOpener opener);

}  // namespace wirelab
