#include "soak/Link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channels/stack/SimLine.h"

namespace wirelab::soak {

namespace {

constexpr std::size_t kMaxMessage = 1000;
constexpr std::size_t kNumberBytes = sizeof(std::uint64_t);
// Frames in flight per direction, and bytes waiting on the wire, before the
// sender waits: the line has no flow control, the soak must not overrun it.
constexpr std::uint64_t kWindow = 6;
constexpr std::size_t kMaxBacklog = 2048;
// Over a mailbox of its own the encoder connects in a few polls of a step clock.
constexpr std::int64_t kEncoderConnectMs = 1000;

[[noreturn]] void Fail(const std::string& direction, const std::string& what) {
    std::fprintf(stderr, "soak FAILED (%s): %s\n", direction.c_str(), what.c_str());
    std::exit(1);
}

std::string Params(std::uint16_t own, std::uint16_t dest) {
    return "NAM=PRT NOD=" + std::to_string(own) + " DNO=" + std::to_string(dest) + " LSB=2100";
}

}  // namespace

double Now() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::uint8_t> Message(std::uint64_t number) {
    std::mt19937_64 bytes(number);
    const std::size_t length = kNumberBytes + bytes() % (kMaxMessage - kNumberBytes + 1);
    std::vector<std::uint8_t> message(length);
    std::memcpy(message.data(), &number, kNumberBytes);
    for (std::size_t i = kNumberBytes; i < length; ++i) {
        const std::uint64_t r = bytes();
        message[i] = r % 8 == 0 ? 0x10 : static_cast<std::uint8_t>(r >> 8);
    }
    return message;
}

tDirection::tDirection(std::string name, TChnVirt& sender, TChnVirt& receiver, tWire& wire,
                       std::uint16_t ownNode, std::uint16_t destNode, std::uint32_t corruptEvery,
                       std::uint32_t seed)
    : name_(std::move(name)),
      sender_(sender),
      receiver_(receiver),
      wire_(wire),
      ownNode_(ownNode),
      destNode_(destNode),
      corruptEvery_(corruptEvery),
      random_(seed),
      buffer_(kMaxMessage) {
    tBuildError error;
    encoder_ = tLayerStack::Build(
        Params(ownNode, destNode) + " | " + MailboxParams(unused_, scratch_) + " LRB=16", error);
    tStepClock clock;
    if (!encoder_ || encoder_->Up(clock, kEncoderConnectMs) != tWaitEnd::Reached)
        Fail(name_, "the frame encoder did not connect");
    receiver_.ChReceiveBuffer(buffer_.data(), static_cast<std::uint16_t>(buffer_.size()));
}

void tDirection::Poll(bool sending) {
    if (sending) Send();
    wire_.Move();
    Collect();
}

void tDirection::Send() {
    // The layer below holds the frame's bytes until its send is done.
    if (sender_.ChSendReady() != 0) return;
    sender_.ChSendResult();
    if (next_ - 1 - last_ >= kWindow || wire_.Backlog() > kMaxBacklog) return;
    const std::uint64_t number = next_++;
    message_ = Message(number);
    const std::uint16_t length = WireLength(message_);
    if (corruptEvery_ != 0 && number % corruptEvery_ == 0) {
        wire_.Corrupt(wireOffset_ + random_() % length,
                      static_cast<std::uint8_t>(1u << random_() % 8));
        corrupted_.insert(number);
        ++figures_.corrupted;
    }
    wireOffset_ += length;
    sender_.ChSend(message_.data(), static_cast<std::uint16_t>(message_.size()));
    if (const tChnResult code = sender_.ChSendResult(); code != 0) {
        Fail(name_,
             "send of frame " + std::to_string(number) + " refused: " + sender_.ChResultStr(code));
    }
    ++figures_.sent;
}

std::uint16_t tDirection::WireLength(const std::vector<std::uint8_t>& message) {
    if (encoder_->Send(message.data(), static_cast<std::uint16_t>(message.size())) != 0)
        Fail(name_, "the frame encoder refused a message");
    const std::uint16_t length = scratch_.DataCount();
    scratch_.Clear();
    return length;
}

void tDirection::Collect() {
    for (int bound = 0; bound < 64; ++bound) {
        const bool ready = receiver_.ChReceiveReady() == 0;
        if (const tChnResult code = receiver_.ChReceiveResult(); code != 0) {
            ++figures_.codes[receiver_.ChResultStr(code)];
            codeSinceDelivery_ = true;
        }
        if (!ready) return;
        std::uint16_t length = 0;
        receiver_.ChReceive(length);
        if (const tChnResult code = receiver_.ChReceiveResult(); code != 0) {
            Fail(name_, "a ready frame could not be collected: " + receiver_.ChResultStr(code));
        }
        Check(buffer_.data(), length);
    }
}

void tDirection::Check(const std::uint8_t* data, std::uint16_t length) {
    if (length < kNumberBytes) Fail(name_, "a frame shorter than its number was delivered");
    std::uint64_t number = 0;
    std::memcpy(&number, data, kNumberBytes);
    if (number <= last_) {
        Fail(name_, "frame " + std::to_string(number) + " delivered after frame " +
                        std::to_string(last_) + " (twice, or out of order)");
    }
    if (number >= next_) Fail(name_, "frame " + std::to_string(number) + " was never sent");
    if (corrupted_.count(number) != 0) {
        Fail(name_, "frame " + std::to_string(number) + " was delivered despite its bit error");
    }
    const std::vector<std::uint8_t> expected = Message(number);
    if (length != expected.size() || std::memcmp(data, expected.data(), length) != 0) {
        Fail(name_, "frame " + std::to_string(number) + " was delivered with other bytes");
    }
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    receiver_.ChGetNode(source, destination);
    if (source != ownNode_ || destination != destNode_) {
        Fail(name_, "frame " + std::to_string(number) + " was delivered with other addresses");
    }
    AccountGap(number);
    last_ = number;
    ++figures_.delivered;
    figures_.bytes += length;
    lastProgress_ = Now();
}

// The frames between the last delivered and this one must all have been given
// bit errors; they count as reported with a code if the receiver raised one.
void tDirection::AccountGap(std::uint64_t number) {
    for (std::uint64_t missing = last_ + 1; missing < number; ++missing) {
        if (corrupted_.erase(missing) == 0) {
            Fail(name_, "intact frame " + std::to_string(missing) + " was lost");
        }
        ++(codeSinceDelivery_ ? figures_.lostWithCode : figures_.lostSilently);
    }
    codeSinceDelivery_ = false;
}

bool tDirection::Settled() const {
    for (std::uint64_t number = last_ + 1; number < next_; ++number) {
        if (corrupted_.count(number) == 0) return false;
    }
    return wire_.Backlog() == 0;
}

void tDirection::Finish() {
    for (std::uint64_t number = last_ + 1; number < next_; ++number) {
        if (corrupted_.erase(number) == 0) {
            Fail(name_, "intact frame " + std::to_string(number) + " never arrived");
        }
        ++figures_.lostAtEnd;
    }
}

bool tDirection::Stalled(double seconds) const {
    return next_ - 1 > last_ && Now() - lastProgress_ > seconds;
}

}  // namespace wirelab::soak
