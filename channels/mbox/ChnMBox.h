// The simulated serial line: a bounded byte queue, and the bottom layer that
// sends into one queue and receives from another. Two layers given the same two
// mailboxes crosswise talk to each other as over a cable.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "channels/core/ChnVirt.h"

namespace wirelab {

class tCmd;

// A ring of size bytes that holds at most size - 1 of them. Putting into a full
// mailbox drops the oldest waiting byte and raises the overflow flag.
class tMailBox final {
public:
    explicit tMailBox(std::uint16_t size);
    virtual ~tMailBox();
    tMailBox(const tMailBox&) = delete;
    tMailBox& operator=(const tMailBox&) = delete;

    // Below 2 counts as 2. Waiting bytes are kept if they fit; if not, the
    // mailbox is emptied and the overflow flag set.
    virtual void SetSize(std::uint16_t size);
    virtual std::uint16_t Capacity() const;
    virtual std::uint16_t FreeCount() const;
    virtual std::uint16_t DataCount() const;
    virtual bool TakeOverflow();
    virtual bool TakeUnderflow();
    virtual void Clear();
    virtual void Put(std::uint8_t byte);
    // Gives 0 and raises the underflow flag when empty.
    virtual std::uint8_t Get();
    // As Put of each byte in turn, copied in at most two runs when they fit.
    void PutBlock(const std::uint8_t* data, std::uint16_t count);
    // Takes up to count waiting bytes into data, oldest first; the number taken.
    std::uint16_t GetBlock(std::uint8_t* data, std::uint16_t count);

    // The decimal name of this mailbox in parameter strings (RMB=, SMB=):
    // never 0, never given twice in one run.
    std::uint32_t Handle() const { return handle_; }
    // nullptr for 0, for a handle never given and for a destroyed mailbox.
    static tMailBox* FromHandle(std::uint32_t handle);

private:
    friend class tChnMBox;

    std::vector<std::uint8_t> buffer_;
    std::uint16_t size_ = 0;
    std::uint16_t readIndex_ = 0;
    std::uint16_t writeIndex_ = 0;
    bool overflow_ = false;
    bool underflow_ = false;
    std::uint32_t handle_ = 0;
    // Points at this mailbox until it is destroyed, then at nullptr: layers
    // hold a share of it and so never touch a destroyed mailbox.
    std::shared_ptr<tMailBox*> life_;
};

// Bottom layer "MBOX" over two mailboxes named by handle (keys RMB, SMB); its
// layer buffer (key LRB) takes what ChReceive collects. Open and close are the
// base's; connect needs both mailboxes.
//
// Result codes (low byte, class MBOX), all from the shared table:
//   kNotOpen           ChConnect on a closed layer
//   kConnectError      ChConnect without both mailboxes
//   kNotConnect        send and receive operations while not connected
//   kNotReceiveReady   ChReceiveChar or ChReceive with nothing waiting
//   kGlobalError       ChSend filled the other side's mailbox; ChReceive without
//                      a layer buffer; a mailbox destroyed under the layer
//   kParamStringError  bad value of RMB, SMB or LRB, or of a base key
class tChnMBox final : public TChnVirt {
public:
    tChnMBox();
    ~tChnMBox() override;

    tChnResult ChSetParamItem(const std::string& key, tCmd& cmd) override;
    void ChGetParam(const std::string& selector, std::string& text) override;
    void ChConnect() override;
    void ChSend(const void* data, std::uint16_t length) override;
    std::uint16_t ChSendReady() override;
    std::uint16_t ChReceiveReady() override;
    // Takes as many waiting bytes as the layer buffer holds into it, and into the
    // buffer given by ChReceiveBuffer if there is one (no more than it holds);
    // any surplus stays waiting for the next call.
    void ChReceive(std::uint16_t& length) override;
    std::uint8_t ChReceiveChar() override;
    void ChReceiveFlush() override;
    // The codes of ChReceiveChar: kNotConnect, kGlobalError, kNotReceiveReady.
    std::uint16_t ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity) override;
    // A message goes into the other side's mailbox whole or not at all.
    std::string SendLimit(std::span<const std::uint8_t> message) const override;
    std::size_t LongestSureSend() const override;

private:
    tMailBox* Usable(const std::shared_ptr<tMailBox*>& mailbox,
                     void (TChnVirt::*offer)(tChnResult));
    tMailBox* ReceiveBox();
    static bool ReadHandle(tCmd& cmd, std::shared_ptr<tMailBox*>& mailbox);

    std::shared_ptr<tMailBox*> receive_;
    std::shared_ptr<tMailBox*> send_;
};

using tAddChnMBox = TAddLayer<tChnMBox>;

}  // namespace wirelab
