// Plain view elements for the controller tests: each remembers what it was told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/core/Capture.h"
#include "bench/core/Controller.h"
#include "bench/core/EntryText.h"
#include "bench/core/LineFormat.h"
#include "bench/core/LineSignals.h"
#include "bench/core/Views.h"

namespace wirelab::test {

struct FakeLabel : IStateLabel {
    void SetState(const std::string& text, tStateColor color) override {
        this->text = text;
        this->color = color;
        history.push_back(text);
    }
    std::string text = "Channel not Inited";
    tStateColor color = tStateColor::Red;
    std::vector<std::string> history;
};

// Keeps each row, and its text as drawn when it came.
struct FakeList : ILineList {
    void AddRow(const tListRow& row) override {
        rows.push_back(row);
        lines.push_back(RowText(row, DataFormat, TimeStamps()));
    }
    void Clear() override {
        rows.clear();
        lines.clear();
    }
    int Count() const override { return static_cast<int>(lines.size()); }
    int ClientHeight() const override { return clientHeight; }
    int LineHeight() const override { return lineHeight; }
    void SetTopIndex(int index) override { topIndex = index; }
    std::vector<tListRow> rows;
    std::vector<std::string> lines;
    int clientHeight = 130;
    int lineHeight = 13;
    int topIndex = 0;
};

struct FakeButton : IButton {
    void SetCaption(const std::string& text) override { caption = text; }
    void SetEnabled(bool on) override { enabled = on; }
    std::string caption;
    bool enabled = false;
};

// Holds what was typed, UTF-8, and gives the layers its Latin-1 bytes as an
// edit of the window does: '?' for a character without one.
struct FakeEdit : IEdit {
    std::string Text() const override {
        std::string bytes;
        std::string_view rest = text;
        while (!rest.empty()) {
            std::string one;
            std::size_t length = 1;
            while (length < rest.size() && (rest[length] & 0xC0) == 0x80) ++length;
            bytes += Latin1Bytes("", rest.substr(0, length), one) ? std::string("?") : one;
            rest.remove_prefix(length);
        }
        return bytes;
    }
    void SetText(const std::string& value) override { text = Utf8OfLatin1(value); }
    std::string Typed() const override { return text; }
    void SetTyped(const std::string& typed) override { text = typed; }
    std::optional<std::string> Refusal(std::string_view field) const override {
        std::string bytes;
        return Latin1Bytes(field, text, bytes, tLatin1Hint::None);
    }
    std::string text;
};

struct FakeBar : IActivityBar {
    int Position() const override { return position; }
    int Minimum() const override { return 0; }
    int Maximum() const override { return 250; }
    int Step() const override { return step; }
    void SetPosition(int value) override { position = value; }
    void SetStep(int value) override { step = value; }
    int position = 0;
    int step = 1;
};

struct FakeEntry : IMessageEntry {
    std::string RawText() const override { return raw; }
    std::string LecomCode() const override { return code; }
    std::string LecomSubCode() const override { return subCode; }
    tLecomRequest LecomRequest() const override { return request; }
    tLecomReply LecomReply() const override { return reply; }
    tLecomValueType LecomValueType() const override { return type; }
    std::string LecomValue() const override { return value; }
    std::string raw = "123";
    std::string code = "0";
    std::string subCode = "0";
    tLecomRequest request = tLecomRequest::Read;
    tLecomReply reply = tLecomReply::ACK;
    tLecomValueType type = tLecomValueType::Real;
    std::string value = "0";
};

struct FakeMessages : IMessageSink {
    void ShowError(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// The row of modem lines.
struct FakeLineSignals : ILineSignals {
    void SetLive(bool on) override { live = on; }
    void ShowModemLines(std::uint8_t bits) override {
        lines = bits;
        ++repaints;
    }
    void ShowControlLines(bool dtrOn, bool rtsOn) override {
        dtr = dtrOn;
        rts = rtsOn;
    }
    bool live = false;
    std::uint8_t lines = 0;
    int repaints = 0;
    bool dtr = false;
    bool rts = false;
};

// Every view element of one channel.
struct FakeChannelViews {
    tChannelViews Views() {
        return {&label, &list, &init, &send, &chn, &prt, &mid, &hw, &bar, &entry, &messages};
    }
    FakeLabel label;
    FakeList list;
    FakeButton init;
    FakeButton send;
    FakeEdit chn, prt, mid, hw;
    FakeBar bar;
    FakeEntry entry;
    FakeMessages messages;
};

}  // namespace wirelab::test
