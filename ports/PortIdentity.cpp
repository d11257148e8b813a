// A USB adapter that is pulled and plugged in again may come back as another
// /dev/ttyUSBn (the old number still held by a program, or another adapter
// first); its by-id link is made from its own serial number and stays.

#include <filesystem>
#include <system_error>

#include "ports/PortFiles.h"
#include "ports/Ports.h"

namespace wirelab {

namespace {

// A port the machine is built with keeps its name; one that comes and goes
// (a USB adapter, a Bluetooth link) may find it taken by another.
bool BuiltIn(const tNodeId& node, const tPortRoots& roots) {
    for (const tPortInfo& port : ListPorts(roots)) {
        if (port.kind != tPortKind::Uart && port.kind != tPortKind::Amba) continue;
        if (NodeIdOf(port.path) == node) return true;
    }
    return false;
}

}  // namespace

tPortIdentity IdentifyPort(const std::string& path, const tPortRoots& roots) {
    tPortIdentity identity{"", path};
    const std::filesystem::path given = std::filesystem::path(path).lexically_normal();
    if (given.parent_path() == ByIdFolder(roots.dev).lexically_normal()) {
        identity.byId = path;
        return identity;
    }
    std::error_code error;
    identity.pathStays = std::filesystem::is_symlink(path, error);
    // Compared as nodes, so any other link to the device finds its name too.
    const auto node = NodeIdOf(path);
    if (!node) return identity;
    identity.pathStays = identity.pathStays || BuiltIn(*node, roots);
    for (const tByIdLink& link : ByIdLinks(roots.dev)) {
        if (link.node == *node) {
            identity.byId = link.path.string();
            break;
        }
    }
    return identity;
}

std::string FindPort(const tPortIdentity& identity) {
    if (!identity.Followed()) return "";
    if (identity.byId.empty()) {
        std::error_code error;
        return std::filesystem::exists(identity.path, error) ? identity.path : "";
    }
    const auto target = ResolveLink(identity.byId);
    return target ? target->string() : "";
}

std::string WhyNotFollowed(const tPortIdentity& identity) {
    if (identity.Followed()) return "";
    if (identity.path.starts_with("/dev/pts/"))
        return identity.path +
               " is a pseudo-terminal: its number is given to the next program at once; name a "
               "link to it (DEV='/tmp/ttyV0') to have it followed";
    return identity.path +
           " has no name that stays with the device (no /dev/serial/by-id link); name such a "
           "link to have it followed";
}

}  // namespace wirelab
