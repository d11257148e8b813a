// The framed-packet receiver fed by a sender of the same layer: the frames
// reach the receiver's line in pieces of any size, with receive buffers
// swapped and flushed between the pieces, garbage between frames and
// single-bit errors inside frames. Oracle: every frame delivered is the next
// intact frame that was sent, within the buffer in place, and no intact frame
// is lost without a cause the harness made (a corruption, a flush, a swap, a
// buffer too small for it). The receiver reads no further than the frame it
// delivers, except after a frame that such a cause broke: that one may end a
// tick inside a block taken from below, and the rest of the block is held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "channels/mbox/ChnMBox.h"
#include "channels/stack/SimLine.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Input.h"

namespace wirelab::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kDle = 0x10;
constexpr std::size_t kMaxPayload = 600;
constexpr int kMaxOps = 2000;
constexpr std::uint16_t kBufferSizes[] = {0, 1, 2, 16, 64, 255, 600, 1000};

struct tSent {
    Bytes payload;
    std::size_t start;  // line offset of its first byte
    std::size_t end;    // line offset after its last byte
    bool corrupted = false;
    bool excused = false;  // may be lost: a flush or swap hit it, or a buffer was too small
};

// The mailboxes live for the process, so their handles stay those of the strings.
struct tMailboxes {
    tMailBox wire{8192};  // the sender's output
    tMailBox in{2048};    // the receiver's input
    tMailBox unused{16};  // where the receiver would send
};

tMailboxes& Boxes() {
    static tMailboxes boxes;
    return boxes;
}

class tPrtRun {
public:
    explicit tPrtRun(tInput& input) : input_(input) {
        tMailboxes& boxes = Boxes();
        boxes.wire.Clear();
        boxes.in.Clear();
        boxes.unused.Clear();
        sendingStack_ = ConnectedStack("NAM=PRT NOD=1 DNO=2 LSB=32750 | " +
                                       MailboxParams(boxes.unused, boxes.wire) + " LRB=16");
        receivingStack_ = ConnectedStack("NAM=PRT NOD=2 DNO=1 LSB=100 | " +
                                         MailboxParams(boxes.in, boxes.unused) + " LRB=16");
        sender_ = &sendingStack_->Top();
        receiver_ = &receivingStack_->Top();
        Swap(1000);
    }

    void Run() {
        for (int op = 0; op < kMaxOps && !input_.Empty(); ++op) Step();
        // Whatever is still on the line arrives whole at the end.
        Watched("PRT receive tick", [this] {
            while (!line_.empty()) Deliver(line_.size());
        });
        for (const tSent& frame : sent_) {
            if (!frame.corrupted && !Excused(frame)) Lost(frame);
        }
    }

private:
    void Step() {
        switch (input_.Below(6)) {
            case 0:
                return Watched("PRT send", [this] { Send(); });
            case 1:
                return Watched("PRT receive tick", [this] { Deliver(input_.Below(256)); });
            case 2:
                return Watched("PRT receive buffer", [this] { Swap(input_.Pick(kBufferSizes)); });
            case 3:
                return Watched("PRT receive flush", [this] { Flush(); });
            case 4:
                return Garbage();
            default:
                return Corrupt();
        }
    }

    void Send() {
        Bytes payload = input_.Take(input_.Word() % (kMaxPayload + 1));
        sender_->ChSend(payload.data(), static_cast<std::uint16_t>(payload.size()));
        if (sender_->ChSendResult() != 0) Fail("sender refused a frame that fits");
        tMailBox& wire = Boxes().wire;
        tSent frame{std::move(payload), written_, written_};
        while (wire.DataCount() > 0) line_.push_back(wire.Get());
        written_ = moved_ + line_.size();
        frame.end = written_;
        if (frame.payload.size() > capacity_) frame.excused = true;
        sent_.push_back(std::move(frame));
    }

    // Moves up to count bytes onto the receiver's input and ticks it.
    void Deliver(std::size_t count) {
        tMailBox& in = Boxes().in;
        count = std::min({count, line_.size(), static_cast<std::size_t>(in.FreeCount())});
        for (std::size_t i = 0; i < count; ++i) {
            in.Put(line_.front());
            line_.pop_front();
        }
        moved_ += count;
        // A frame waits in the buffer until collected, and a tick that reports an
        // error stops there, maybe holding the rest of a block it took: tick on
        // until the input is read and a tick ends without a code, a bounded number
        // of times (a tick that stops has taken at least one byte).
        for (std::size_t bound = moved_ + sent_.size() + 2; bound > 0; --bound) {
            if (receiver_->ChReceiveReady() == 0) {
                Collect();
            } else if (receiver_->ChReceiveResult() == 0 && in.DataCount() == 0) {
                break;
            }
        }
        if (in.DataCount() > 0) Fail("receiver stopped reading with bytes waiting");
    }

    void Collect() {
        receiver_->ChReceiveResult();  // what the tick reported before the frame was ready
        std::uint16_t length = 0;
        receiver_->ChReceive(length);
        if (receiver_->ChReceiveResult() != 0) Fail("ChReceive failed on a ready frame");
        if (length > capacity_) {
            Fail("delivered " + std::to_string(length) + " bytes into a buffer of " +
                 std::to_string(capacity_));
        }
        std::uint16_t source = 0;
        std::uint16_t destination = 0;
        receiver_->ChGetNode(source, destination);
        if (source != 1 || destination != 2) Fail("delivered frame with wrong addresses");
        const Bytes got(buffer_.begin(), buffer_.begin() + length);
        Match(got);
    }

    void Match(const Bytes& got) {
        const std::size_t read = moved_ - Boxes().in.DataCount();
        const std::size_t i = Delivered(got, read);
        if (i == sent_.size()) {
            Fail("a frame was delivered where no frame sent ends (line offset " +
                 std::to_string(read) + ")");
        }
        if (sent_[i].corrupted) Fail("a frame with a bit error was delivered");
        if (sent_[i].payload != got) Fail("a frame was delivered with other bytes than sent");
        for (std::size_t skipped = next_; skipped < i; ++skipped) {
            if (!sent_[skipped].corrupted && !Excused(sent_[skipped])) Lost(sent_[skipped]);
        }
        sent_[i].excused = true;  // delivered: nothing more is expected of it
        next_ = i + 1;
        held_ = sent_[i].end != read;
    }

    // The receiver stops reading at each complete frame, so the frame delivered
    // is the one whose last byte it has just read; frames before it that were not
    // delivered must have had a cause to be lost. Once a frame that may be lost is
    // passed, or bytes are held, the receiver may have read past the frame it
    // delivers: that is the first frame read by now that it can be, intact and
    // with the bytes delivered. Later frames read by now with the same bytes may
    // have been the one delivered, so they may be lost too.
    std::size_t Delivered(const Bytes& got, std::size_t read) {
        bool mayHold = held_;
        std::size_t found = sent_.size();
        for (std::size_t i = next_; i < sent_.size() && sent_[i].end <= read; ++i) {
            tSent& frame = sent_[i];
            const bool same = !frame.corrupted && frame.payload == got;
            const bool mayBeLost = frame.corrupted || Excused(frame);
            if (found != sent_.size()) {
                if (same) frame.excused = true;
            } else if (!mayHold) {
                if (frame.end == read) return i;
            } else if (same) {
                found = i;
            } else if (!mayBeLost) {
                return i;  // a frame that must not be lost, and not the one delivered
            }
            mayHold = mayHold || mayBeLost;
        }
        return found;
    }

    bool Excused(const tSent& frame) const {
        return frame.excused || frame.payload.size() > capacity_;
    }

    [[noreturn]] void Lost(const tSent& frame) const {
        Fail("intact frame of " + std::to_string(frame.payload.size()) +
             " bytes lost (line offset " + std::to_string(frame.start) + ")");
    }

    // Frames partly read may be lost, and so may those too long for the new buffer.
    void Swap(std::uint16_t size) {
        buffer_ = Bytes(size);
        capacity_ = size;
        receiver_->ChReceiveBuffer(buffer_.data(), size);
        for (std::size_t i = next_; i < sent_.size(); ++i) {
            if (sent_[i].start < moved_ || sent_[i].payload.size() > size) sent_[i].excused = true;
        }
    }

    void Flush() {
        receiver_->ChReceiveFlush();
        held_ = false;  // a flush drops what the receiver held
        receiver_->ChReceiveResult();
        for (std::size_t i = next_; i < sent_.size(); ++i) {
            if (sent_[i].start < moved_) sent_[i].excused = true;
        }
    }

    // Bytes between frames that can never start one: no DLE among them.
    void Garbage() {
        Bytes bytes = input_.Take(input_.Below(41));
        for (std::uint8_t& byte : bytes) {
            if (byte == kDle) byte = 0x11;
        }
        line_.insert(line_.end(), bytes.begin(), bytes.end());
        written_ += bytes.size();
    }

    // One bit of a frame still wholly on the line, at most one per frame; a
    // DLE is neither hit nor made, so the framing stays and the CRC-16 must
    // find the error.
    void Corrupt() {
        const std::size_t pick = input_.Byte();
        const std::size_t offset = input_.Word();
        const unsigned bit = input_.Below(8);
        std::vector<tSent*> whole;
        for (std::size_t i = next_; i < sent_.size(); ++i) {
            if (sent_[i].start >= moved_ && !sent_[i].corrupted) whole.push_back(&sent_[i]);
        }
        if (whole.empty()) return;
        tSent& frame = *whole[pick % whole.size()];
        const std::size_t at = frame.start + offset % (frame.end - frame.start);
        std::uint8_t& byte = line_[at - moved_];
        const auto flipped = static_cast<std::uint8_t>(byte ^ (1u << bit));
        if (byte == kDle || flipped == kDle) return;
        byte = flipped;
        frame.corrupted = true;
    }

    tInput& input_;
    std::unique_ptr<tLayerStack> sendingStack_;
    std::unique_ptr<tLayerStack> receivingStack_;
    TChnVirt* sender_ = nullptr;
    TChnVirt* receiver_ = nullptr;
    Bytes buffer_;
    std::uint16_t capacity_ = 0;
    std::deque<std::uint8_t> line_;  // bytes written, not yet moved to the receiver
    std::size_t moved_ = 0;          // bytes moved to the receiver so far
    std::size_t written_ = 0;        // bytes put on the line so far
    std::vector<tSent> sent_;
    std::size_t next_ = 0;  // first frame not yet delivered or passed
    bool held_ = false;     // the receiver read past the last frame it delivered
};

}  // namespace
}  // namespace wirelab::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return wirelab::fuzz::RunInput<wirelab::fuzz::tPrtRun>(data, size);
}
