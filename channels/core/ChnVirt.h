// The channel interface every layer shares, its default behaviour, and the
// registry of layer types and named layer instances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "channels/core/LayerInfo.h"
#include "channels/core/WaitFd.h"

namespace wirelab {

using tChnResult = std::uint16_t;
using ClassNum = std::uint16_t;
using ClassRef = const std::type_info*;  // run-time type answers; nullptr = none

class tCmd;

// Error numbers shared by every layer: the low byte of a tChnResult whose high
// byte is the class number of the layer that raised it.
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kNotReceiveReady = 0xC0;   // "Not Receive Ready"
constexpr std::uint8_t kNotSendReady = 0xD0;      // "Not Send Ready"
constexpr std::uint8_t kNotClose = 0xE0;          // open asked of a layer that is not closed
constexpr std::uint8_t kNotOpen = 0xE1;           // connect asked of a layer that is not open
constexpr std::uint8_t kNotConnect = 0xE2;        // data operation on a layer that is not connected
constexpr std::uint8_t kOpenError = 0xE3;         // "Open Error"
constexpr std::uint8_t kConnectError = 0xE4;      // "Connect Error"
constexpr std::uint8_t kDisConnectError = 0xE5;   // "DisConnect Error"
constexpr std::uint8_t kCloseError = 0xE6;        // "Close Error"
constexpr std::uint8_t kNextInadmissible = 0xFA;  // "Next Channel is Inadmissible"
constexpr std::uint8_t kNextNotExists = 0xFB;     // the operation needs a lower layer and has none
constexpr std::uint8_t kParamStringError = 0xFC;  // a key or value refused (ChErrorDetail: which)
constexpr std::uint8_t kGlobalError = 0xFF;       // "Global Error"

// The stable states of a layer: the whole of its state word (ChState), and the
// values of its ready word (ChReady) that are not transient steps of its own.
constexpr std::uint16_t kStateClosed = 0;
constexpr std::uint16_t kStateOpen = 1;
constexpr std::uint16_t kStateConnected = 2;

// Layer names (type and instance) are at most this long; longer texts are cut.
constexpr std::size_t kNameLength = 10;
std::string CutName(std::string_view text);
// The layer name after the first TYP or NAM key of a parameter text, upper-cased
// and cut as the layers read it; "" when the text has none.
std::string LayerNameOf(std::string_view text);

// The most one send takes: its length is 16 bits.
constexpr std::size_t kMostOneSend = 65535;
// "message of 1024 bytes": how a send limit names the message.
std::string MessageOfLength(std::size_t length);

// Result texts are at most this long; longer texts are cut.
constexpr std::size_t kResultTextLength = 40;

// One row of a layer's table of its own error numbers and their texts.
struct tResultText {
    std::uint8_t number;
    const char* text;
};

// The text of number in table; "" when the table has no such row.
std::string ResultTextOf(std::span<const tResultText> table, std::uint8_t number);

class TChnVirt {
public:
    TChnVirt();
    virtual ~TChnVirt();
    TChnVirt(const TChnVirt&) = delete;
    TChnVirt& operator=(const TChnVirt&) = delete;

    // Releases the caller's use of the layer. A layer that other stacks linked
    // by its registered name lives on until the last of them releases it; the
    // last release closes it (bounded wait) and deletes it.
    virtual void ChFree();
    virtual ClassNum ChClassNum(const std::string& name);
    virtual std::string ChClassName(ClassNum cls);
    virtual ClassRef ChClassRef(ClassNum cls);
    virtual ClassRef ChClassRefOfName(const std::string& name);
    virtual void ChSetParam(const std::string& text);
    virtual tChnResult ChSetParamItem(const std::string& key, tCmd& cmd);
    virtual void ChSetNextParam(const std::string& text);
    virtual void ChGetParam(const std::string& selector, std::string& text);
    virtual void ChSetBinParam(std::uint16_t cls, std::uint16_t number, std::intptr_t value);
    virtual std::uint32_t ChGetBinParam(std::uint16_t cls, std::uint16_t number);
    virtual void ChOpen();
    virtual void ChClose();
    virtual void ChConnect();
    virtual void ChDisConnect();
    virtual std::uint16_t ChState();
    virtual std::uint16_t ChReady();
    virtual void ChDestNode(std::uint16_t node);
    virtual void ChSend(const void* data, std::uint16_t length);
    virtual std::uint16_t ChSendReady();
    virtual void ChSendFlush();
    virtual void ChReceiveBuffer(void* buffer, std::uint16_t size);
    virtual std::uint16_t ChReceiveReady();
    virtual void ChReceive(std::uint16_t& length);
    virtual std::uint8_t ChReceiveChar();
    virtual void ChReceiveFlush();
    virtual void ChGetNode(std::uint16_t& source, std::uint16_t& destination);
    virtual tChnResult ChResult();
    virtual tChnResult ChReceiveResult();
    virtual tChnResult ChSendResult();
    virtual void ChSetResult(tChnResult code);
    virtual void ChSetReceiveResult(tChnResult code);
    virtual void ChSetSendResult(tChnResult code);
    virtual std::string ChResultStr(tChnResult code);
    virtual void ChTick();
    virtual void ChSendTick();
    virtual void ChReceiveTick();
    virtual TChnVirt* ChGetLastChn();
    virtual ClassRef ChGetLastClass();
    virtual std::uint8_t ChGetNumChn();
    // Beside the 40: up to capacity waiting bytes into data, never waiting; the count taken.
    // The receive result after it is the code of its last byte (none taken: of no byte).
    virtual std::uint16_t ChReceiveBlock(std::uint8_t* data, std::uint16_t capacity);
    // Beside the 40: the device the lowest layer of the stack opens as its keys
    // name it now ("/dev/ttyUSB0"); "" when it names none (a close forgets it).
    virtual std::string DevicePath() const;
    // Beside the 40: why this layer or one below it may refuse message as one
    // send, with the limit it passes ("message of 1024 bytes is longer than
    // LSB=1000"); "" when no limit of theirs explains it.
    virtual std::string SendLimit(std::span<const std::uint8_t> message) const;
    // Beside the 40: the longest message this layer and those below it surely
    // take as one send, whatever its bytes.
    virtual std::size_t LongestSureSend() const;
    // Beside the 40: adds the descriptors the stack from this layer down waits on,
    // so that a program can sleep in poll() (or a socket notifier) and tick the
    // stack as soon as one is ready, not only on its timer. A layer passes the
    // query down; a bottom layer adds its device's or socket's descriptor while
    // it has one (the simulated line has none). The timer stays the stack's
    // clock: time-outs and steps without a descriptor still need the ticks.
    // Never ticks and changes nothing; the descriptors stay the layers'.
    virtual void ChWaitFds(std::vector<tWaitFd>& fds);

    // Plain reads of the layer's fields, for the bench and the hierarchy view;
    // none of them ticks the stack.
    TChnVirt* Next() const { return next_; }
    const std::string& TypeName() const { return typeName_; }
    const std::string& Name() const { return name_; }
    ClassNum ClassNumber() const { return classNum_; }
    std::uint16_t ReadyWord() const { return ready_; }
    std::uint16_t StateWord() const { return state_; }
    std::uint16_t DestNode() const { return destNode_; }
    // What the layer's exact class says of itself; nullptr for a class that
    // gives no description, also one derived from a described class.
    const tLayerInfo* Info() const;

    // The text of an error number in the table every layer shares; "" if absent.
    static std::string BaseResultText(std::uint8_t number);

    // What the latest error of the stack was about, in the words of the layer
    // that raised it ("/dev/ttyS1: No such file or directory", "BD=96OO"): the
    // newest detail kept by this layer or one below it, "" when none keeps one.
    // Result codes stay as they are; reading the detail changes nothing.
    std::string ChErrorDetail() const;

    // The keys of this layer's own parameter string as its key table holds
    // them, each field followed by "|" ("COM|ADD|IRQ|BD |..."); every layer
    // also takes the keys of BaseParamKeys().
    std::string_view ParamKeys() const { return paramKeys_; }
    static std::string_view BaseParamKeys();

protected:
    // Concrete constructors call one of these: the description of the class,
    // or a type name alone; both set the instance name and the class number.
    void Describe(const tLayerInfo& info);
    void SetTypeName(std::string_view type);
    tChnResult Code(std::uint8_t number) const {
        return static_cast<tChnResult>(classNum_ | number);
    }
    bool OwnClass(std::uint16_t cls) const { return (cls & 0xFF00) == classNum_; }
    bool Connected() const { return ready_ == kStateConnected; }
    bool ResultPending() const { return result_ != 0; }
    // A receive code already waiting came before the next byte, as with ChReceiveChar: a
    // block then takes that byte alone, so that the code stays the code of its last byte.
    std::uint16_t BlockRoom(std::uint16_t capacity) const {
        return receiveResult_ != 0 && capacity > 1 ? 1 : capacity;
    }
    // The key table the layer reads its parameter string with (ParamKeys()).
    void SetParamKeys(std::string_view keys) { paramKeys_ = keys; }
    // Keeps the detail of an error this layer raises now, for ChErrorDetail();
    // "" clears it. A layer clears its detail when it starts anew the operation
    // that sets it, so a detail never outlives the next attempt.
    void SetErrorDetail(std::string text);
    // Frees the old layer buffer and makes a new zeroed one of the given size.
    void SetLayerBuffer(std::size_t size);
    void DestroyNext();

    TChnVirt* next_ = nullptr;  // owned, or a share of a layer linked by name (ChFree)
    std::uint16_t ready_ = kStateClosed;
    std::uint16_t receiveReady_ = 1;
    std::uint16_t sendReady_ = 1;
    std::uint16_t state_ = kStateClosed;
    std::uint16_t ownNode_ = 0;
    std::uint16_t destNode_ = 0;
    std::uint16_t lastSource_ = 0;
    std::uint16_t lastDest_ = 0;
    std::vector<std::uint8_t> layerBuffer_;
    std::uint8_t* receiveBuffer_ = nullptr;  // the caller's, never freed here
    std::uint16_t receiveSize_ = 0;
    // Counts the receive buffers given, one more at each new address. A layer
    // that writes a message there across calls compares the count, not the
    // address: a buffer swapped away and back may be a new one at the old place.
    std::uint32_t receiveBufferCount_ = 0;

private:
    tChnResult ApplyBaseKey(int index, tCmd& cmd);
    tChnResult PassRestDown(const char* key, const std::string& name, tCmd& cmd);
    tChnResult LinkNext(const std::string& name);
    bool Reaches(const TChnVirt* layer) const;
    void CopyWordsOfNext();
    void RefreshFromNext();
    void CloseBeforeFree();
    std::uint16_t ReceiveByBytes(std::uint8_t* data, std::uint16_t capacity);

    const tLayerInfo* info_ = nullptr;
    std::string typeName_;
    std::string name_;
    std::string paramKeys_;
    std::string errorDetail_;
    // Orders the details of a stack: the highest is the newest.
    std::uint64_t errorDetailStamp_ = 0;
    ClassNum classNum_ = 0;
    tChnResult result_ = 0;
    tChnResult receiveResult_ = 0;
    tChnResult sendResult_ = 0;
    // The owner, plus every stack that linked this layer by its registered name.
    std::uint32_t users_ = 1;
};

// Runs an operation of a layer and tells whether the operation itself raised a
// code in the slot that take and offer address; an earlier unread code stays
// first in the slot, as it would without the check.
template <class Operation>
bool RanClean(TChnVirt& layer, Operation operation, tChnResult (TChnVirt::*take)(),
              void (TChnVirt::*offer)(tChnResult)) {
    const tChnResult earlier = (layer.*take)();
    operation();
    const tChnResult own = (layer.*take)();
    (layer.*offer)(earlier != 0 ? earlier : own);
    return own == 0;
}

// Owning pointer to a stack that frees it the way its owner layer would.
struct ChnDeleter {
    void operator()(TChnVirt* layer) const { layer->ChFree(); }
};

// ---------------------------------------------------------------------------
// The registry.

// Items of a TCollection; the list owns them.
class TCollectionItem {
public:
    virtual ~TCollectionItem() = default;
};

// A growable list of owned items, growing by Delta places when full.
class TCollection {
public:
    static constexpr std::int32_t kMaxLimit = 16380;

    TCollection(std::int32_t limit, std::int32_t delta);
    virtual ~TCollection();
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    std::int32_t Count() const { return count_; }
    std::int32_t Limit() const { return limit_; }
    TCollectionItem* ItemAt(std::int32_t index) const;
    void DeleteAt(std::int32_t index);
    // Returns false (and keeps nothing) when the list cannot take the item.
    bool InsertAt(std::int32_t index, TCollectionItem* item);
    void Remove(TCollectionItem* item);
    void FreeAll();

    virtual void DisposeItem(TCollectionItem* item);
    virtual std::int32_t IndexOf(const TCollectionItem* item) const;
    // Takes ownership: an item the list refuses is disposed of at once.
    virtual void Insert(TCollectionItem* item);
    virtual void SetLimit(std::int32_t limit);

private:
    TCollectionItem** items_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t limit_ = 0;
    std::int32_t delta_ = 0;
};

// Entry and factory of one layer type; the entry of TChnVirt itself.
class TAddChnVirt : public TCollectionItem {
public:
    TAddChnVirt();
    virtual TChnVirt* CreateChannel();

    const std::string& TypeName() const { return typeName_; }
    const std::string& EntryName() const { return name_; }
    ClassNum ClassNumber() const { return classNum_; }
    TChnVirt* Channel() const { return channel_; }
    void SetClassNumber(ClassNum cls) { classNum_ = cls; }

protected:
    // Copies the names and class number of a layer; channel is kept, not owned.
    TAddChnVirt(const TChnVirt& layer, TChnVirt* channel);

private:
    std::string typeName_;
    std::string name_;
    ClassNum classNum_ = 0;
    TChnVirt* channel_ = nullptr;
};

// Entry of the type Layer: describes itself from a throw-away layer.
template <class Layer>
class TAddLayer : public TAddChnVirt {
public:
    TAddLayer() : TAddChnVirt(Layer(), nullptr) {}
    TChnVirt* CreateChannel() override { return new Layer(); }
};

// Entry of a live layer registered under its own instance name.
class TAddChannel : public TAddChnVirt {
public:
    explicit TAddChannel(TChnVirt* channel) : TAddChnVirt(*channel, channel) {}
    TChnVirt* CreateChannel() override { return Channel(); }
};

class TChnCollection : public TCollection {
public:
    TChnCollection() : TCollection(10, 10) {}

    void Insert(TCollectionItem* item) override;
    virtual void RegisterInstance(TChnVirt* channel);
    // Removes the entry under the channel's instance name only if it holds that
    // very channel: a type entry or another layer's entry is never taken out.
    virtual void UnregisterInstance(TChnVirt* channel);

    TAddChnVirt* EntryAt(std::int32_t index) const;
    // A new layer of a type, or the live layer registered under the name, which
    // stays its owner's: stacks share it by linking it through a parameter string.
    TChnVirt* CreateByName(std::string_view name) const;
    // The live layer registered under name; nullptr for a type's name or none.
    TChnVirt* InstanceOfName(std::string_view name) const;
    ClassNum ClassNumOfName(std::string_view name) const;
    std::string NameOfClassNum(ClassNum cls) const;
    ClassRef ClassRefOfNum(ClassNum cls) const;
    ClassRef ClassRefOfName(std::string_view name) const;

private:
    TAddChnVirt* FindName(std::string_view name) const;
};

// The one registry, made by ChnStartUp() and freed by ChnShutDown().
extern TChnCollection* ChnCollection;

}  // namespace wirelab
