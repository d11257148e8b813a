// Reading sysfs and /dev without exceptions: a file or link that vanishes
// while the list is read is as if it had never been there.

#include "ports/PortFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace wirelab {

namespace {

struct tKindPrefix {
    std::string_view prefix;
    tPortKind kind;
};

constexpr std::array kKindPrefixes{
    tKindPrefix{"ttyS", tPortKind::Uart},     tKindPrefix{"ttyUSB", tPortKind::Usb},
    tKindPrefix{"ttyACM", tPortKind::Acm},    tKindPrefix{"ttyAMA", tPortKind::Amba},
    tKindPrefix{"rfcomm", tPortKind::Rfcomm},
};

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// sysfs attributes fit a page.
constexpr std::size_t kAttributeLimit = 4096;

}  // namespace

std::optional<tPortKind> KindOfName(std::string_view name) {
    for (const tKindPrefix& entry : kKindPrefixes)
        if (name.starts_with(entry.prefix) && AllDigits(name.substr(entry.prefix.size())))
            return entry.kind;
    return std::nullopt;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        names.push_back(entry->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ReadAttribute(const std::filesystem::path& file) {
    // O_NONBLOCK: a fifo in a strange tree must not hold the caller.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text(kAttributeLimit, '\0');
    const ssize_t count = read(fd, text.data(), text.size());
    close(fd);
    if (count < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(count));
    text.erase(std::min(text.find('\n'), text.size()));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::optional<std::filesystem::path> ResolveLink(const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::path end = link;
    if (std::filesystem::is_symlink(link, error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(link, error);
        if (error) return std::nullopt;
        end = target.is_absolute() ? target : link.parent_path() / target;
    }
    if (!std::filesystem::exists(end, error)) return std::nullopt;
    return end.lexically_normal();
}

std::optional<tNodeId> NodeIdOf(const std::filesystem::path& path) {
    struct stat node {};
    if (stat(path.c_str(), &node) != 0) return std::nullopt;
    return tNodeId{node.st_dev, node.st_ino};
}

std::filesystem::path ByIdFolder(const std::string& dev) {
    return std::filesystem::path(dev) / "serial" / "by-id";
}

std::vector<tByIdLink> ByIdLinks(const std::string& dev) {
    std::vector<tByIdLink> links;
    const std::filesystem::path folder = ByIdFolder(dev);
    for (const std::string& name : FolderNames(folder))
        if (const auto node = NodeIdOf(folder / name)) links.push_back({folder / name, *node});
    return links;
}

}  // namespace wirelab
