#include "cli/Device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "channels/core/Tokenizer.h"

namespace wirelab::cli {

namespace {

// The device a serial layer's rendered parameters name: every key there has
// a value, DEV a quoted one.
std::string DeviceOfParams(const std::string& params) {
    tCmd cmd(params);
    int port = 0;
    for (std::string key = cmd.NextUpWord(); !key.empty(); key = cmd.NextUpWord()) {
        if (key == "DEV") return cmd.NextQuoted();
        const std::string value = cmd.NextWord();
        if (key == "COM") std::from_chars(value.data(), value.data() + value.size(), port);
    }
    if (port <= 0) return {};
    return "/dev/ttyS" + std::to_string(port - 1);
}

}  // namespace

std::vector<std::string> StackDevices(TChnVirt* top) {
    std::vector<std::string> devices;
    for (TChnVirt* layer = top; layer != nullptr; layer = layer->Next()) {
        if (layer->TypeName() != "COM") continue;
        std::string params;
        layer->ChGetParam("", params);
        layer->ChResult();
        const std::string device = DeviceOfParams(params);
        if (!device.empty()) devices.push_back(device);
    }
    return devices;
}

std::optional<std::string> DeviceProblem(const std::string& path) {
    if (!path.starts_with("/dev/"))
        return "cannot open " + path + ": only devices under /dev/ are opened";
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    std::optional<std::string> problem;
    if (!isatty(fd))
        problem = "cannot use " + path + ": not a terminal device";
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        problem = "cannot use " + path + ": held by another program";
    close(fd);
    return problem;
}

}  // namespace wirelab::cli
