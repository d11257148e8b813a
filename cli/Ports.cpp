// ports: the serial devices present, as the bench's port list shows them.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/Commands.h"
#include "cli/Exit.h"
#include "cli/Output.h"
#include "ports/Ports.h"

namespace wirelab::cli {

namespace {

struct tPortsOptions {
    tPortRoots roots;
    bool json = false;
};

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

nlohmann::ordered_json PortJson(const tPortInfo& port) {
    nlohmann::ordered_json entry = {
        {"path", port.path},  {"name", port.name},     {"kind", PortKindName(port.kind)},
        {"by_id", port.byId}, {"driver", port.driver}, {"usb", nullptr}};
    if (port.usb)
        entry["usb"] = {{"vendor_id", Hex4(port.usb->vendorId)},
                        {"product_id", Hex4(port.usb->productId)},
                        {"serial", port.usb->serial},
                        {"manufacturer", port.usb->manufacturer},
                        {"product", port.usb->product}};
    return entry;
}

int ListSerialPorts(const tPortsOptions& options) {
    const std::vector<tPortInfo> ports = ListPorts(options.roots);
    if (options.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const tPortInfo& port : ports) list.push_back(PortJson(port));
        return WriteOut(JsonText(list)) ? kExitOk : kExitFailed;
    }
    if (ports.empty()) Complain("no serial ports found");
    std::string text;
    for (const tPortInfo& port : ports) text += PortLabel(port) + "\n";
    return WriteOut(text) ? kExitOk : kExitFailed;
}

}  // namespace

tCommand AddPorts(CLI::App& app) {
    auto options = std::make_shared<tPortsOptions>();
    CLI::App* ports = app.add_subcommand(
        "ports",
        "Lists the serial devices present (UARTs, USB adapters, CDC ACM, AMBA, rfcomm) with "
        "their driver, USB device and /dev/serial/by-id name; a path or by-id name goes into "
        "DEV='...'.");
    ports->add_flag("--json", options->json, "The list as a JSON array");
    ports->add_option("--sys", options->roots.sys, "Where sysfs is (default /sys)")
        ->type_name("DIR");
    ports->add_option("--dev", options->roots.dev, "Where the device nodes are (default /dev)")
        ->type_name("DIR");
    ports->footer(kExitCodesText);
    return {ports, [options] { return ListSerialPorts(*options); }};
}

}  // namespace wirelab::cli
