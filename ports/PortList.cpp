// The port list: sysfs says which ttys exist and what they are, /dev says
// which of them can be opened here (a container sees the host's sysfs but
// only the nodes given to it), serial/by-id adds the stable names.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>

#include "ports/PortFiles.h"
#include "ports/PortSysfs.h"
#include "ports/Ports.h"

namespace wirelab {

namespace {

namespace fs = std::filesystem;

fs::path TtyClass(const tPortRoots& roots) {
    return fs::path(roots.sys) / "class" / "tty";
}

std::string NodePath(const tPortRoots& roots, const std::string& name) {
    return (fs::path(roots.dev) / name).lexically_normal().string();
}

bool NodeExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

tPortInfo NewPort(std::string path, std::string name, tPortKind kind) {
    tPortInfo port;
    port.path = std::move(path);
    port.name = std::move(name);
    port.kind = kind;
    return port;
}

void TakeDetails(const tTtyDetails& details, tPortInfo& port) {
    port.driver = details.driver;
    port.usb = details.usb;
}

std::vector<tPortInfo> PortsOfSysfs(const tPortRoots& roots) {
    std::vector<tPortInfo> ports;
    for (const std::string& name : FolderNames(TtyClass(roots))) {
        const auto kind = KindOfName(name);
        const std::string path = NodePath(roots, name);
        if (!kind || !NodeExists(path)) continue;
        const tTtyDetails details = ReadTtyDetails(roots.sys, name);
        if (*kind == tPortKind::Uart && !HasUart(details)) continue;
        tPortInfo port = NewPort(path, name, *kind);
        TakeDetails(details, port);
        ports.push_back(std::move(port));
    }
    return ports;
}

// Without sysfs nothing tells a ttyS placeholder from a UART; the other kinds
// exist only while their hardware does.
std::vector<tPortInfo> PortsOfDevNodes(const tPortRoots& roots) {
    std::vector<tPortInfo> ports;
    for (const std::string& name : FolderNames(roots.dev)) {
        const auto kind = KindOfName(name);
        if (kind && *kind != tPortKind::Uart)
            ports.push_back(NewPort(NodePath(roots, name), name, *kind));
    }
    return ports;
}

// A by-id link names a port of the list, or a tty of a kind the list does not
// know (vendor drivers name theirs as they like).
void AddByIdNames(const tPortRoots& roots, std::vector<tPortInfo>& ports) {
    std::vector<std::optional<tNodeId>> nodes;
    nodes.reserve(ports.size());
    for (const tPortInfo& port : ports) nodes.push_back(NodeIdOf(port.path));
    for (const tByIdLink& link : ByIdLinks(roots.dev)) {
        const auto known = std::find(nodes.begin(), nodes.end(), link.node);
        if (known != nodes.end()) {
            tPortInfo& port = ports[static_cast<std::size_t>(known - nodes.begin())];
            if (port.byId.empty()) port.byId = link.path.string();
            continue;
        }
        const auto target = ResolveLink(link.path);
        if (!target) continue;
        const std::string name = target->filename().string();
        // A known kind missing from the list was left out on purpose.
        if (KindOfName(name)) continue;
        tPortInfo port = NewPort(target->string(), name, tPortKind::Other);
        port.byId = link.path.string();
        TakeDetails(ReadTtyDetails(roots.sys, name), port);
        ports.push_back(std::move(port));
        nodes.push_back(link.node);
    }
}

unsigned long NumberOf(const std::string& name) {
    const auto digits = name.find_last_not_of("0123456789") + 1;
    unsigned long number = 0;
    std::from_chars(name.data() + digits, name.data() + name.size(), number);
    return number;
}

bool ListOrder(const tPortInfo& a, const tPortInfo& b) {
    return std::make_tuple(a.kind, NumberOf(a.name), a.name) <
           std::make_tuple(b.kind, NumberOf(b.name), b.name);
}

std::string UsbText(const tUsbDevice& usb) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", usb.vendorId, usb.productId);
    std::string text = ids;
    for (const std::string* part : {&usb.manufacturer, &usb.product})
        if (!part->empty()) text += " " + *part;
    if (!usb.serial.empty()) text += ", serial " + usb.serial;
    return text;
}

}  // namespace

std::vector<tPortInfo> ListPorts(const tPortRoots& roots) {
    std::error_code error;
    std::vector<tPortInfo> ports =
        fs::is_directory(TtyClass(roots), error) ? PortsOfSysfs(roots) : PortsOfDevNodes(roots);
    AddByIdNames(roots, ports);
    std::sort(ports.begin(), ports.end(), ListOrder);
    return ports;
}

const char* PortKindName(tPortKind kind) {
    switch (kind) {
        case tPortKind::Uart:
            return "uart";
        case tPortKind::Usb:
            return "usb";
        case tPortKind::Acm:
            return "acm";
        case tPortKind::Amba:
            return "amba";
        case tPortKind::Rfcomm:
            return "rfcomm";
        case tPortKind::Other:
            return "other";
    }
    return "other";
}

std::string PortLabel(const tPortInfo& port) {
    std::vector<std::string> parts;
    if (!port.driver.empty()) parts.push_back(port.driver);
    if (port.usb) parts.push_back(UsbText(*port.usb));
    if (!port.byId.empty()) parts.push_back(fs::path(port.byId).filename().string());
    std::string label = port.path;
    for (std::size_t i = 0; i < parts.size(); ++i) label += (i == 0 ? " (" : ", ") + parts[i];
    return parts.empty() ? label : label + ")";
}

}  // namespace wirelab
