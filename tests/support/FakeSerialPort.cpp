#include "tests/support/FakeSerialPort.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

namespace wirelab {

struct FakeSerialPort::tState {
    std::string device;
    bool open = false;
    bool vanished = false;
    int openCount = 0;
    std::uint8_t modemLines = 0;
    bool dtr = false;
    bool rts = false;
    bool breakOn = false;
    int breaks = 0;
    std::function<void(bool, bool)> onControlLines;
    std::function<void(std::span<const std::uint8_t>)> onWritten;
    std::deque<std::uint8_t> input;
    std::vector<std::uint8_t> written;
    bool holdOutput = false;
    std::size_t outQueue = 0;
    tLinePace outPace;
    std::function<std::int64_t()> now;
    std::vector<std::uint8_t> onTheLine;  // written, not yet carried
    std::uint32_t errors = 0;
    std::map<tFakeOp, tPortStatus> failures;
    tLineSettings settings;
    int inputPurges = 0;
    int outputPurges = 0;

    tPortStatus Check(tFakeOp op) const {
        if (vanished) return tPortStatus::Gone;
        const auto failure = failures.find(op);
        return failure == failures.end() ? tPortStatus::Ok : failure->second;
    }

    void SetControlLines(bool newDtr, bool newRts) {
        if (newDtr == dtr && newRts == rts) return;
        dtr = newDtr;
        rts = newRts;
        if (onControlLines) onControlLines(dtr, rts);
    }
};

namespace {

// The fakes alive by device name; the opener in place while any lives.
struct tFakeDevices {
    std::map<std::string, std::weak_ptr<FakeSerialPort::tState>> byName;
    tSerialPortOpener previous;
};

tFakeDevices& Devices() {
    static tFakeDevices devices;
    return devices;
}

class tFakeHandle final : public tSerialPort {
public:
    explicit tFakeHandle(std::shared_ptr<FakeSerialPort::tState> state)
        : state_(std::move(state)) {}
    ~tFakeHandle() override {
        state_->open = false;
        state_->SetControlLines(false, false);
    }
    tFakeHandle(const tFakeHandle&) = delete;
    tFakeHandle& operator=(const tFakeHandle&) = delete;

    tPortStatus Configure(const tLineSettings& settings) override {
        const tPortStatus status = state_->Check(tFakeOp::Configure);
        if (status == tPortStatus::Ok) state_->settings = settings;
        return status;
    }

    tPortStatus Purge(bool input, bool output) override {
        const tPortStatus status = state_->Check(tFakeOp::Purge);
        if (status != tPortStatus::Ok) return status;
        if (input) {
            state_->input.clear();
            ++state_->inputPurges;
        }
        if (output) {
            state_->outQueue = 0;
            state_->onTheLine.clear();
            ++state_->outputPurges;
        }
        return status;
    }

    tPortStatus SetDtr(bool on) override {
        const tPortStatus status = state_->Check(tFakeOp::SetDtr);
        if (status == tPortStatus::Ok) state_->SetControlLines(on, state_->rts);
        return status;
    }

    tPortStatus SetRts(bool on) override {
        const tPortStatus status = state_->Check(tFakeOp::SetRts);
        if (status == tPortStatus::Ok) state_->SetControlLines(state_->dtr, on);
        return status;
    }

    tPortStatus SetBreak(bool on) override {
        const tPortStatus status = state_->Check(tFakeOp::SetBreak);
        if (status != tPortStatus::Ok) return status;
        if (on && !state_->breakOn) ++state_->breaks;
        state_->breakOn = on;
        return status;
    }

    tPortStatus ModemStatus(std::uint8_t& bits) override {
        const tPortStatus status = state_->Check(tFakeOp::ModemStatus);
        bits = status == tPortStatus::Ok ? state_->modemLines : 0;
        return status;
    }

    tPortStatus QueryStatus(tQueueStatus& status) override {
        status = {};
        const tPortStatus result = state_->Check(tFakeOp::QueryStatus);
        if (result != tPortStatus::Ok) return result;
        status.inQueue = state_->input.size();
        status.outQueue = state_->outQueue;
        status.errors = std::exchange(state_->errors, 0);
        return result;
    }

    tPortStatus Read(std::uint8_t* data, std::size_t capacity, std::size_t& got) override {
        got = 0;
        const tPortStatus status = state_->Check(tFakeOp::Read);
        if (status != tPortStatus::Ok) return status;
        while (got < capacity && !state_->input.empty()) {
            data[got++] = state_->input.front();
            state_->input.pop_front();
        }
        return status;
    }

    tPortStatus Write(const std::uint8_t* data, std::size_t length, std::size_t& written) override {
        written = 0;
        const tPortStatus status = state_->Check(tFakeOp::Write);
        if (status != tPortStatus::Ok) return status;
        if (state_->outQueue + length > kPortQueueSize) {
            state_->errors |= kSendQueueFull;
            return status;
        }
        state_->written.insert(state_->written.end(), data, data + length);
        written = length;
        if (!state_->outPace.Instant()) {
            if (state_->onTheLine.empty()) state_->outPace.Start(state_->now());
            state_->onTheLine.insert(state_->onTheLine.end(), data, data + length);
            state_->outQueue += length;
            return status;
        }
        if (state_->holdOutput) state_->outQueue += length;
        // The observer may feed an answer at once, as a fast modem would.
        if (state_->onWritten) state_->onWritten(std::span(data, length));
        return status;
    }

    // Waits, as tcdrain does, until the line has carried everything.
    tPortStatus Drain() override {
        const tPortStatus status = state_->Check(tFakeOp::Drain);
        if (status != tPortStatus::Ok) return status;
        state_->outQueue = 0;
        const std::vector<std::uint8_t> carried = std::exchange(state_->onTheLine, {});
        if (!carried.empty() && state_->onWritten) state_->onWritten(carried);
        return status;
    }

private:
    std::shared_ptr<FakeSerialPort::tState> state_;
};

std::unique_ptr<tSerialPort> OpenFake(const std::string& device, tPortStatus& status) {
    tFakeDevices& devices = Devices();
    const auto found = devices.byName.find(device);
    std::shared_ptr<FakeSerialPort::tState> state =
        found == devices.byName.end() ? nullptr : found->second.lock();
    if (!state)
        return devices.previous ? devices.previous(device, status)
                                : OpenPosixSerialPort(device, status);
    status = state->Check(tFakeOp::Open);
    if (status == tPortStatus::Ok && state->open) status = tPortStatus::Busy;
    if (status != tPortStatus::Ok) return nullptr;
    state->open = true;
    ++state->openCount;
    return std::make_unique<tFakeHandle>(state);
}

}  // namespace

FakeSerialPort::FakeSerialPort(std::string device) : state_(std::make_shared<tState>()) {
    state_->device = std::move(device);
    tFakeDevices& devices = Devices();
    if (devices.byName.empty()) devices.previous = SetSerialPortOpener(OpenFake);
    devices.byName[state_->device] = state_;
}

FakeSerialPort::~FakeSerialPort() {
    state_->vanished = true;
    state_->onControlLines = nullptr;
    state_->onWritten = nullptr;
    tFakeDevices& devices = Devices();
    const auto found = devices.byName.find(state_->device);
    if (found != devices.byName.end() && found->second.lock() == state_)
        devices.byName.erase(found);
    if (devices.byName.empty()) SetSerialPortOpener(std::exchange(devices.previous, nullptr));
}

void FakeSerialPort::SetModemLines(std::uint8_t bits) {
    state_->modemLines = bits;
}

void FakeSerialPort::SetModemLine(std::uint8_t bit, bool on) {
    state_->modemLines =
        static_cast<std::uint8_t>(on ? state_->modemLines | bit : state_->modemLines & ~bit);
}

std::uint8_t FakeSerialPort::ModemLines() const {
    return state_->modemLines;
}
bool FakeSerialPort::BreakOn() const {
    return state_->breakOn;
}

int FakeSerialPort::Breaks() const {
    return state_->breaks;
}

bool FakeSerialPort::Dtr() const {
    return state_->dtr;
}
bool FakeSerialPort::Rts() const {
    return state_->rts;
}

void FakeSerialPort::OnControlLines(std::function<void(bool, bool)> observer) {
    state_->onControlLines = std::move(observer);
}

void FakeSerialPort::Feed(std::string_view bytes) {
    Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void FakeSerialPort::Feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        if (state_->input.size() >= kPortQueueSize) {
            state_->errors |= kLineOverflow;
            return;
        }
        state_->input.push_back(byte);
    }
}

std::size_t FakeSerialPort::Unread() const {
    return state_->input.size();
}
void FakeSerialPort::InjectErrors(std::uint32_t bits) {
    state_->errors |= bits;
}
std::vector<std::uint8_t> FakeSerialPort::TakeWritten() {
    return std::exchange(state_->written, {});
}

std::string FakeSerialPort::TakeWrittenText() {
    const std::vector<std::uint8_t> bytes = TakeWritten();
    return std::string(bytes.begin(), bytes.end());
}

void FakeSerialPort::OnWritten(std::function<void(std::span<const std::uint8_t>)> observer) {
    state_->onWritten = std::move(observer);
}

void FakeSerialPort::HoldOutput(bool hold) {
    state_->holdOutput = hold;
}
void FakeSerialPort::DrainOutput() {
    state_->outQueue = 0;
}
std::size_t FakeSerialPort::OutQueue() const {
    return state_->outQueue;
}

void FakeSerialPort::PaceOutput(tLinePace pace, std::function<std::int64_t()> now) {
    state_->outPace = pace;
    state_->now = std::move(now);
}

void FakeSerialPort::PollOutput() {
    tState& s = *state_;
    if (s.onTheLine.empty()) return;
    const std::size_t n = s.outPace.Take(s.onTheLine.size(), s.now());
    if (n == 0) return;
    const std::vector<std::uint8_t> carried(s.onTheLine.begin(),
                                            s.onTheLine.begin() + static_cast<std::ptrdiff_t>(n));
    s.onTheLine.erase(s.onTheLine.begin(), s.onTheLine.begin() + static_cast<std::ptrdiff_t>(n));
    s.outQueue -= std::min(s.outQueue, n);
    if (s.onWritten) s.onWritten(carried);
}

void FakeSerialPort::Fail(tFakeOp op, tPortStatus status) {
    if (status == tPortStatus::Ok)
        state_->failures.erase(op);
    else
        state_->failures[op] = status;
}

void FakeSerialPort::Vanish() {
    state_->vanished = true;
}
bool FakeSerialPort::IsOpen() const {
    return state_->open;
}
int FakeSerialPort::OpenCount() const {
    return state_->openCount;
}
tLineSettings FakeSerialPort::Settings() const {
    return state_->settings;
}
int FakeSerialPort::InputPurges() const {
    return state_->inputPurges;
}
int FakeSerialPort::OutputPurges() const {
    return state_->outputPurges;
}

}  // namespace wirelab
