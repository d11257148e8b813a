#pragma once
// The scripted phone on the master side of a pseudo-terminal, for a program
// in a child process that opens the slave: Pump() hands what the program
// wrote to the phone, and the phone's answers go back through the master.
// Paced, both ways go at the line rate on the machine's clock, the one the
// program runs on.

#include <chrono>
#include <cstdint>
#include <string>

#include "tests/support/PacedLine.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScriptedPhone.h"

namespace wirelab::test {

// The serial layer's parameters for the slave of a pair, as every test here opens it.
inline std::string ComStack(const PtyPair& pty) {
    return "NAM=COM " + pty.DevKey() + " BD=115200 LRB=1000";
}

class PtyPhone {
public:
    PtyPhone()
        : phone([this](std::string_view text) { pty.WriteMaster(std::string(text)); }),
          commands_([this](std::string_view bytes) {
              phone.Take(
                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
          }) {
        phone.SetClock([this] { return Now(); });
    }

    // Both ways at the rate, as a phone on a line of that rate.
    void SetLineRate(std::uint32_t baud) {
        phone.Pace(tLinePace::Baud(baud));
        commands_.SetPace(tLinePace::Baud(baud));
    }

    void Pump() {
        const std::vector<std::uint8_t> bytes = pty.ReadMaster();
        commands_.Put(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      Now());
        commands_.Poll(Now());
        phone.Poll();
    }
    // The serial layer's parameters for the slave.
    std::string ComStack() const { return test::ComStack(pty); }

    PtyPair pty;
    ScriptedPhone phone;

private:
    std::int64_t Now() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    tPacedBytes commands_;  // what the program wrote, on its way to the phone
};

}  // namespace wirelab::test
