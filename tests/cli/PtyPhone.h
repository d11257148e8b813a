#pragma once
// The scripted phone on the master side of a pseudo-terminal, for a program
// in a child process that opens the slave: Pump() hands what the program
// wrote to the phone, and the phone's answers go back through the master.

#include <string>

#include "tests/support/PtyPair.h"
#include "tests/support/ScriptedPhone.h"

namespace wirelab::test {

// The serial layer's parameters for the slave of a pair, as every test here opens it.
inline std::string ComStack(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=115200 LRB=1000";
}

class PtyPhone {
public:
    PtyPhone() : phone([this](std::string_view text) { pty.WriteMaster(std::string(text)); }) {}

    void Pump() {
        const std::vector<std::uint8_t> bytes = pty.ReadMaster();
        if (!bytes.empty()) phone.Take(bytes);
    }
    // The serial layer's parameters for the slave.
    std::string ComStack() const { return test::ComStack(pty); }

    PtyPair pty;
    ScriptedPhone phone;
};

}  // namespace wirelab::test
