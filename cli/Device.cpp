#include "cli/Device.h"

#include <map>

#include "channels/serial/SerialPort.h"
#include "cli/ParamString.h"

namespace wirelab::cli {

namespace {

std::string KeyValue(const std::map<std::string, std::string>& keys, const char* key) {
    const auto found = keys.find(key);
    return found == keys.end() ? std::string() : found->second;
}

}  // namespace

std::vector<std::string> LineSettings(TChnVirt* top) {
    std::vector<std::string> lines;
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
        const bool serial = layer->TypeName() == "COM";
        if (!serial && layer->TypeName() != "NET") continue;
        const std::map<std::string, std::string> keys = RenderedKeys(layer);
        // A raw network port carries bytes only; its line is set at the server.
        if (!serial && KeyValue(keys, "MODE") == "RAW") continue;
        const std::string where =
            serial ? layer->DevicePath() : KeyValue(keys, "HOST") + ":" + KeyValue(keys, "PORT");
        lines.push_back(where + " " + KeyValue(keys, "BD") + " " + KeyValue(keys, "BIT") +
                        KeyValue(keys, "PAR") + KeyValue(keys, "STO"));
    }
    return lines;
}

std::optional<std::string> DeviceProblem(const std::string& path) {
    tPortStatus status = tPortStatus::Ok;
    std::string reason;
    if (OpenPosixSerialPort(path, status, reason)) return std::nullopt;
    switch (status) {
        case tPortStatus::Busy:
            return "cannot use " + path + ": held by another program";
        case tPortStatus::Unsupported:
            return "cannot use " + path + ": not a terminal device";
        default:
            return "cannot open " + reason;
    }
}

}  // namespace wirelab::cli
