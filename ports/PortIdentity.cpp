// A USB adapter that is pulled and plugged in again may come back as another
// /dev/ttyUSBn (the old number still held by a program, or another adapter
// first); its by-id link is made from its own serial number and stays.

#include <filesystem>
#include <system_error>

#include "ports/PortFiles.h"
#include "ports/Ports.h"

namespace wirelab {

tPortIdentity IdentifyPort(const std::string& path, const tPortRoots& roots) {
    tPortIdentity identity{"", path};
    const std::filesystem::path given = std::filesystem::path(path).lexically_normal();
    if (given.parent_path() == ByIdFolder(roots.dev).lexically_normal()) {
        identity.byId = path;
        return identity;
    }
    // Compared as nodes, so any other link to the device finds its name too.
    const auto node = NodeIdOf(path);
    if (!node) return identity;
    for (const tByIdLink& link : ByIdLinks(roots.dev)) {
        if (link.node == *node) {
            identity.byId = link.path.string();
            break;
        }
    }
    return identity;
}

std::string FindPort(const tPortIdentity& identity) {
    if (identity.byId.empty()) {
        std::error_code error;
        return std::filesystem::exists(identity.path, error) ? identity.path : "";
    }
    const auto target = ResolveLink(identity.byId);
    return target ? target->string() : "";
}

}  // namespace wirelab
