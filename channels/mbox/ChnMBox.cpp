#include "channels/mbox/ChnMBox.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "channels/core/CopyBytes.h"
#include "channels/core/Tokenizer.h"

namespace wirelab {

namespace {

// Every mailbox ever made, by handle - 1. A destroyed mailbox leaves nullptr in
// its place, so its handle never resolves again and is never given out again.
std::vector<tMailBox*>& Boxes() {
    static std::vector<tMailBox*> boxes;
    return boxes;
}

constexpr std::uint16_t kMinSize = 2;

}  // namespace

// --- tMailBox ---------------------------------------------------------------

tMailBox::tMailBox(std::uint16_t size) : life_(std::make_shared<tMailBox*>(this)) {
    Boxes().push_back(this);
    handle_ = static_cast<std::uint32_t>(Boxes().size());
    SetSize(size);
}

tMailBox::~tMailBox() {
    Clear();
    Boxes()[handle_ - 1] = nullptr;
    *life_ = nullptr;
}

tMailBox* tMailBox::FromHandle(std::uint32_t handle) {
    const auto& boxes = Boxes();
    return handle != 0 && handle <= boxes.size() ? boxes[handle - 1] : nullptr;
}

void tMailBox::SetSize(std::uint16_t size) {
    size = std::max(size, kMinSize);
    std::vector<std::uint8_t> buffer(size);
    if (DataCount() > size - 1) {
        Clear();
        overflow_ = true;
    }
    const std::uint16_t count = DataCount();
    for (std::uint16_t i = 0; i < count; ++i) buffer[i] = Get();
    buffer_ = std::move(buffer);
    size_ = size;
    readIndex_ = 0;
    writeIndex_ = count;
}

std::uint16_t tMailBox::Capacity() const {
    return static_cast<std::uint16_t>(size_ - 1);
}

std::uint16_t tMailBox::FreeCount() const {
    return static_cast<std::uint16_t>(Capacity() - DataCount());
}

std::uint16_t tMailBox::DataCount() const {
    const int count = writeIndex_ - readIndex_;
    return static_cast<std::uint16_t>(count < 0 ? count + size_ : count);
}

bool tMailBox::TakeOverflow() {
    return std::exchange(overflow_, false);
}

bool tMailBox::TakeUnderflow() {
    return std::exchange(underflow_, false);
}

void tMailBox::Clear() {
    readIndex_ = writeIndex_ = 0;
    overflow_ = underflow_ = false;
}

namespace {

// An index moved on by at most size places round the ring.
std::uint16_t Advance(std::uint16_t index, std::uint16_t size, std::uint16_t by = 1) {
    const int moved = index + by;
    return static_cast<std::uint16_t>(moved >= size ? moved - size : moved);
}

}  // namespace

void tMailBox::Put(std::uint8_t byte) {
    buffer_[writeIndex_] = byte;
    writeIndex_ = Advance(writeIndex_, size_);
    if (writeIndex_ == readIndex_) {
        readIndex_ = Advance(readIndex_, size_);
        overflow_ = true;
    }
}

std::uint8_t tMailBox::Get() {
    if (readIndex_ == writeIndex_) {
        underflow_ = true;
        return 0;
    }
    const std::uint8_t byte = buffer_[readIndex_];
    readIndex_ = Advance(readIndex_, size_);
    return byte;
}

void tMailBox::PutBlock(const std::uint8_t* data, std::uint16_t count) {
    if (count == 0) return;
    if (count > FreeCount()) {
        for (std::uint16_t i = 0; i < count; ++i) Put(data[i]);
        return;
    }
    const std::uint16_t first = std::min<std::uint16_t>(count, size_ - writeIndex_);
    CopyBytes(buffer_.data() + writeIndex_, data, first);
    if (count > first) CopyBytes(buffer_.data(), data + first, count - first);
    writeIndex_ = Advance(writeIndex_, size_, count);
}

std::uint16_t tMailBox::GetBlock(std::uint8_t* data, std::uint16_t count) {
    count = std::min(count, DataCount());
    if (count == 0) return 0;
    const std::uint16_t first = std::min<std::uint16_t>(count, size_ - readIndex_);
    CopyBytes(data, buffer_.data() + readIndex_, first);
    if (count > first) CopyBytes(data + first, buffer_.data(), count - first);
    readIndex_ = Advance(readIndex_, size_, count);
    return count;
}

// --- tChnMBox ---------------------------------------------------------------

namespace {

constexpr const char* kKeys = "RMB|SMB|LRB|";
enum tKey { kRmb = 1, kSmb, kLrb };

constexpr std::int32_t kMaxLayerBuffer = 65535;

tMailBox* Live(const std::shared_ptr<tMailBox*>& mailbox) {
    return mailbox != nullptr ? *mailbox : nullptr;
}

// A mailbox destroyed since its key was applied renders as absent.
std::uint32_t HandleOf(const std::shared_ptr<tMailBox*>& mailbox) {
    const tMailBox* box = Live(mailbox);
    return box != nullptr ? box->Handle() : 0;
}

constexpr tLayerInfo kInfo{.typeName = "MBOX", .type = &typeid(tChnMBox)};

}  // namespace

tChnMBox::tChnMBox() {
    Describe(kInfo);
    SetParamKeys(kKeys);
}

// A handle is taken only if it names a mailbox that exists now; 0, as a layer
// without that mailbox renders, reads back as none.
bool tChnMBox::ReadHandle(tCmd& cmd, std::shared_ptr<tMailBox*>& mailbox) {
    std::int32_t value = 0;
    if (!ReadInt(cmd, 0, INT32_MAX, value)) return false;
    if (value == 0) {
        mailbox.reset();
        return true;
    }
    const tMailBox* box = tMailBox::FromHandle(static_cast<std::uint32_t>(value));
    if (box == nullptr) return false;
    mailbox = box->life_;
    return true;
}

tChnMBox::~tChnMBox() = default;

std::size_t tChnMBox::LongestSureSend() const {
    const tMailBox* box = Live(send_);
    return box != nullptr ? box->Capacity() : kMostOneSend;
}

std::string tChnMBox::SendLimit(std::span<const std::uint8_t> message) const {
    const tMailBox* box = Live(send_);
    if (box == nullptr || message.size() <= box->Capacity()) return {};
    return MessageOfLength(message.size()) + " is longer than the simulated line's mailbox of " +
           std::to_string(box->Capacity()) + " bytes";
}

tChnResult tChnMBox::ChSetParamItem(const std::string& key, tCmd& cmd) {
    switch (KeyIndex(key, kKeys)) {
        case kRmb:
            return ReadHandle(cmd, receive_) ? 0 : Code(kParamStringError);
        case kSmb:
            return ReadHandle(cmd, send_) ? 0 : Code(kParamStringError);
        case kLrb: {
            std::int32_t size = 0;
            // 0, as a layer without a layer buffer renders, reads back as none.
            if (!ReadInt(cmd, 0, kMaxLayerBuffer, size)) return Code(kParamStringError);
            SetLayerBuffer(static_cast<std::size_t>(size));
            return 0;
        }
        default:
            return TChnVirt::ChSetParamItem(key, cmd);
    }
}

void tChnMBox::ChGetParam(const std::string& /*selector*/, std::string& text) {
    text = "NAM=" + Name();
    text += " RMB=" + std::to_string(HandleOf(receive_));
    text += " SMB=" + std::to_string(HandleOf(send_));
    text += " LRB=" + std::to_string(layerBuffer_.size());
}

void tChnMBox::ChConnect() {
    switch (ready_) {
        case kStateOpen:
            if (Live(receive_) == nullptr || Live(send_) == nullptr) {
                ChSetResult(Code(kConnectError));
                return;
            }
            ready_ = state_ = kStateConnected;
            return;
        case kStateConnected:
            return;
        default:
            ChSetResult(Code(kNotOpen));
    }
}

// The mailbox of a connected layer; otherwise nullptr, with the code offered.
inline tMailBox* tChnMBox::Usable(const std::shared_ptr<tMailBox*>& mailbox,
                                  void (TChnVirt::*offer)(tChnResult)) {
    tMailBox* box = Connected() ? Live(mailbox) : nullptr;
    if (box == nullptr) [[unlikely]] {
        (this->*offer)(Code(Connected() ? kGlobalError : kNotConnect));
    }
    return box;
}

inline tMailBox* tChnMBox::ReceiveBox() {
    return Usable(receive_, &TChnVirt::ChSetReceiveResult);
}

void tChnMBox::ChSend(const void* data, std::uint16_t length) {
    tMailBox* box = Usable(send_, &TChnVirt::ChSetSendResult);
    if (box == nullptr || length == 0) return;
    if (data == nullptr) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    // A message that no mailbox of this size holds would arrive cut.
    if (length > box->Capacity()) {
        ChSetSendResult(Code(kGlobalError));
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // While there is room no Put overflows, so the check after each byte can
    // only find a flag that was raised before this send, as the first byte's.
    const bool earlier = box->TakeOverflow();
    if (!earlier && length <= box->FreeCount()) {
        box->PutBlock(bytes, length);
        return;
    }
    for (std::uint16_t i = 0; i < length; ++i) {
        box->Put(bytes[i]);
        if (box->TakeOverflow() || (i == 0 && earlier)) {
            // The other side lost its oldest byte: the rest is not sent.
            ChSetSendResult(Code(kGlobalError));
            return;
        }
    }
}

std::uint16_t tChnMBox::ChSendReady() {
    if (Connected()) return 0;
    ChSetSendResult(Code(kNotConnect));
    return 1;
}

std::uint16_t tChnMBox::ChReceiveReady() {
    const tMailBox* box = ReceiveBox();
    return box != nullptr && box->DataCount() > 0 ? 0 : 1;
}

std::uint8_t tChnMBox::ChReceiveChar() {
    std::uint8_t byte = 0;
    tChnMBox::ChReceiveBlock(&byte, 1);
    return byte;
}

void tChnMBox::ChReceive(std::uint16_t& length) {
    length = 0;
    tMailBox* box = ReceiveBox();
    if (box == nullptr) return;
    if (layerBuffer_.empty()) {
        ChSetReceiveResult(Code(kGlobalError));
        return;
    }
    if (box->DataCount() == 0) {
        ChSetReceiveResult(Code(kNotReceiveReady));
        return;
    }
    // The layer buffer is out of the caller's reach: a registered receive buffer
    // gets the same bytes, and neither is overrun.
    const bool toCaller = receiveBuffer_ != nullptr && receiveSize_ > 0;
    std::size_t count = std::min<std::size_t>(box->DataCount(), layerBuffer_.size());
    if (toCaller) count = std::min<std::size_t>(count, receiveSize_);
    box->GetBlock(layerBuffer_.data(), static_cast<std::uint16_t>(count));
    if (toCaller) std::copy_n(layerBuffer_.begin(), count, receiveBuffer_);
    length = static_cast<std::uint16_t>(count);
}

std::uint16_t tChnMBox::ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) {
    tMailBox* box = ReceiveBox();
    if (box == nullptr || capacity == 0) return 0;
    // Checked before taking, so an empty mailbox never records an underflow.
    if (box->DataCount() == 0) {
        ChSetReceiveResult(Code(kNotReceiveReady));
        return 0;
    }
    return box->GetBlock(data, BlockRoom(capacity));
}

void tChnMBox::ChReceiveFlush() {
    if (tMailBox* box = ReceiveBox()) box->Clear();
}

}  // namespace wirelab
