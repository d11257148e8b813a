// An AT dialogue read off the line: command lines of the terminal, and what
// the modem or phone says, each line as it ends; the data of a call between
// CONNECT and NO CARRIER (or the OK after "+++"). The two directions of one
// dialogue share a session, so that the modem's lines know the command they
// answer and the terminal's bytes know when the call is on line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "channels/decode/Decoder.h"

namespace wirelab {

struct tAtSession {
    bool online = false;              // the call carries data
    const void* escapedBy = nullptr;  // the direction that sent "+++" while on line
    std::string command;              // the command whose result is still due
    const void* terminal = nullptr;   // the direction whose command came first
};

class tAtDecoder final : public tDecoder {
public:
    // Alone, or sharing the session of the other direction of the dialogue.
    explicit tAtDecoder(std::shared_ptr<tAtSession> session = std::make_shared<tAtSession>());
    const std::shared_ptr<tAtSession>& Session() const { return session_; }

private:
    void Byte(std::uint8_t byte) override;
    void AfterFeed() override;
    std::uint64_t Claimed() const override { return Given(); }
    void End() override;

    bool OnLine() const { return session_->online && session_->escapedBy != this; }
    void CommandByte(std::uint8_t byte);
    void DataByte(std::uint8_t byte);
    void StartData(std::uint64_t place);
    void EndLine();
    tAtItem Classify(const std::string& text);
    void EmitLine(std::uint64_t last);
    void EmitData(std::uint64_t end);
    bool Escape();

    std::shared_ptr<tAtSession> session_;
    std::string line_;             // the text of the line under way, without its line ends
    std::uint64_t textStart_ = 0;  // where its text began
    // A line that ended: the line ends after it still join it.
    std::optional<tAtItem> ended_;
    std::uint64_t endedTime_ = 0;
    // On line: the text since the last line end, while it may still be a line that
    // ends the data ("NO CARRIER"), and where it began with the line ends before it.
    bool wasOnLine_ = false;
    bool inLineEnds_ = false;
    std::uint64_t lineEndsStart_ = 0;
    bool candidate_ = false;
    std::string candidateText_;
    std::uint64_t candidateStart_ = 0;
    std::uint64_t candidateTextStart_ = 0;
};

}  // namespace wirelab
