#pragma once
// An FTDI adapter in a fake device tree with a fake port behind its node, to
// pull out and plug in again under any ttyUSB name: node, sysfs entry and
// by-id link come and go together, as the kernel and udev make and remove them.

#include <memory>
#include <string>

#include "tests/support/FakeSerialPort.h"
#include "tests/support/FakeTree.h"

namespace wirelab {

class FakeAdapter {
public:
    static constexpr const char* kSerial = "A10K1234";
    static constexpr const char* kById = "usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0";

    explicit FakeAdapter(FakeTree& tree) : tree_(tree) {}

    void PlugIn(const std::string& name) {
        tree_.AddUsbPort(FakeFtdi(name, "1-2", kSerial));
        port_ = std::make_unique<FakeSerialPort>(Node(name));
    }
    void Unplug(const std::string& name) {
        port_.reset();
        tree_.Remove(tree_.Sys("devices/pci0000:00/0000:00:14.0/usb1/1-2"));
        tree_.Remove(tree_.Sys("class/tty") / name);
        tree_.Remove(tree_.Dev(name));
        tree_.Remove(tree_.Dev("serial/by-id") / kById);
    }
    // The node of a ttyUSB name in the tree, what DEV='…' names.
    std::string Node(const std::string& name) const { return tree_.Dev(name).string(); }
    // The fake port while plugged in; nullptr while pulled out.
    FakeSerialPort* Port() const { return port_.get(); }

private:
    FakeTree& tree_;
    std::unique_ptr<FakeSerialPort> port_;
};

}  // namespace wirelab
