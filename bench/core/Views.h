#pragma once
// View elements of one bench channel. The controller writes to them and reads
// them back; the Qt windows implement them with widgets, tests with plain
// structs. Every element the controller is given may be absent (nullptr).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/core/LineFormat.h"

namespace wirelab {

// Colour of the state text: red not initialised, blue on the way or at rest,
// green connected.
enum class tStateColor : std::uint8_t { Red, Blue, Green };

class IStateLabel {
public:
    virtual ~IStateLabel() = default;
    virtual void SetState(const std::string& text, tStateColor color) = 0;
};

// A list of rows with a visible window onto them. A row keeps its bytes and
// time, so the list draws it (RowText) in the display format of the moment.
class ILineList {
public:
    virtual ~ILineList() = default;
    virtual void AddRow(const tListRow& row) = 0;
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    // Visible height and the height of one line, in the same unit (pixels);
    // the controller divides them as real numbers.
    virtual int ClientHeight() const = 0;
    virtual int LineHeight() const = 0;
    // Makes line `index` (from 0) the first visible line; an index past the
    // last line shows the end of the list.
    virtual void SetTopIndex(int index) = 0;
    // Whether a new row is to be brought into view: false while the user reads
    // further up or has paused the list.
    virtual bool FollowsEnd() const { return true; }
};

class IButton {
public:
    virtual ~IButton() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

class IEdit {
public:
    virtual ~IEdit() = default;
    // One byte per character: a character beyond Latin-1 comes as '?'.
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    // What was typed, as UTF-8, and a typed text put back: a text kept for
    // later (another layer choice, the settings) keeps every character, so
    // that Init can refuse it instead of building with '?'.
    virtual std::string Typed() const { return Text(); }
    virtual void SetTyped(const std::string& typed) { SetText(typed); }
    // Why Text() is not what was typed (the refusal naming the field, the
    // character and its position, as Latin1Bytes words it); nullopt when it is.
    virtual std::optional<std::string> Refusal(std::string_view field) const {
        (void)field;
        return std::nullopt;
    }
};

// A bar that sweeps between its minimum and maximum; the step is signed.
class IActivityBar {
public:
    virtual ~IActivityBar() = default;
    virtual int Position() const = 0;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Step() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetStep(int step) = 0;
};

// Kind of a master request (channel A's "R/W:" group).
enum class tLecomRequest : std::uint8_t { Read, Write };
// Kind of a slave reply (channel B's "Reply:" group).
enum class tLecomReply : std::uint8_t { ACK, NAK, Data, ErrCrc };
// The "Type of Parameter" buttons, numbered as the record's value types.
enum class tLecomValueType : std::uint8_t {
    Real = 0,
    Byte = 1,
    Word = 2,
    Long = 3,
    String = 4,
    OktStr = 5
};

// The message area of one channel, read when the user sends. Channel A answers
// the request kind, channel B the reply kind; the other one is never asked.
class IMessageEntry {
public:
    virtual ~IMessageEntry() = default;
    virtual std::string RawText() const = 0;       // EditComPrtAData / EditComPrtBData
    virtual std::string LecomCode() const = 0;     // EditLecomACode / EditLecomBCode
    virtual std::string LecomSubCode() const = 0;  // EditLecomASubCode / EditLecomBSubCode
    virtual tLecomRequest LecomRequest() const = 0;
    virtual tLecomReply LecomReply() const = 0;
    virtual tLecomValueType LecomValueType() const = 0;
    virtual std::string LecomValue() const = 0;  // EditLecomAData / EditLecomBData
};

// Modal error message with an OK button; the controller's command ends after it.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// The notebook pages of the parameter edits, in the order of tChannelViews'
// EditChn, EditPrt, EditMid and EditHW.
inline constexpr const char* kParamPageCaptions[4] = {"Chn layer", "Prt layer", "Mid layer",
                                                      "HW layer"};

// The view elements one controller is created with, in the controller's order.
struct tChannelViews {
    IStateLabel* StateLabel = nullptr;
    ILineList* ListBox = nullptr;
    IButton* InitButton = nullptr;
    IButton* SendButton = nullptr;
    IEdit* EditChn = nullptr;
    IEdit* EditPrt = nullptr;
    IEdit* EditMid = nullptr;
    IEdit* EditHW = nullptr;
    IActivityBar* ProgressBar = nullptr;
    IMessageEntry* MessageEntry = nullptr;
    IMessageSink* Messages = nullptr;
};

}  // namespace wirelab
