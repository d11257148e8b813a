#pragma once
// What the port list, the identity and the watcher share: the names of the
// port kinds, and reading sysfs and /dev without exceptions.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/Ports.h"

namespace wirelab {

// The kind a device name belongs to: one of the prefixes and digits only.
std::optional<tPortKind> KindOfName(std::string_view name);

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// The first line of a small file, trailing white space cut; none when it
// cannot be read.
std::optional<std::string> ReadAttribute(const std::filesystem::path& file);

// Where a link points, lexically resolved against its folder; the path itself
// when it is no link; none when the end is absent (a dangling link).
std::optional<std::filesystem::path> ResolveLink(const std::filesystem::path& link);

// The file behind a path, links followed: two paths name one device node when
// these are equal.
struct tNodeId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const tNodeId&) const = default;
};
std::optional<tNodeId> NodeIdOf(const std::filesystem::path& path);

// The links of dev/serial/by-id, sorted, with the nodes they reach; dangling
// ones are left out.
struct tByIdLink {
    std::filesystem::path path;
    tNodeId node;
};
std::filesystem::path ByIdFolder(const std::string& dev);
std::vector<tByIdLink> ByIdLinks(const std::string& dev);

}  // namespace wirelab
