#include "channels/net/NetLink.h"

#include <utility>

namespace wirelab {

namespace {

tNetLinkOpener& NetOpenerInPlace() {
    static tNetLinkOpener opener;
    return opener;
}

}  // namespace

std::unique_ptr<tNetLink> OpenNetLink(const std::string& host, std::uint16_t port) {
    const tNetLinkOpener& opener = NetOpenerInPlace();
    return opener ? opener(host, port) : OpenPosixNetLink(host, port);
}

tNetLinkOpener SetNetLinkOpener(tNetLinkOpener opener) {
    return std::exchange(NetOpenerInPlace(), std::move(opener));
}

}  // namespace wirelab
