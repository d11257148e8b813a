#include "channels/decode/LecomDecoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace wirelab {

namespace {

bool IsControlReply(std::uint8_t byte) {
    return byte == lecom::ACK || byte == lecom::NAK;
}

// Whether a telegram of this record carries STX ... ETX and a BCC.
bool CarriesBcc(const tLecomMsg& record, bool request) {
    if (record.Kind == lkWrite) return true;
    return !request && record.Kind == lkRead && record.StrVal.View() == "?";
}

}  // namespace

tLecomDecoder::tReader::tReader(bool master, tRxState waitingState)
    : feed(new tChnLecom, master ? "NAM=LECOM MAS=MASTER" : "NAM=LECOM MAS=SLAVE",
           sizeof(tLecomMsg)),
      layer(static_cast<tChnLecom*>(&feed.Layer())),
      waiting(waitingState),
      state(waitingState) {
    layer->TakeEveryNode(!master);
}

tLecomDecoder::tLecomDecoder()
    : slave_(false, tRxState::WaitRequest), master_(true, tRxState::WaitReply) {}

// first is the state a telegram's opener (EOT of a request, STX of a reply)
// leads to; ACK and NAK are whole replies of their own.
void tLecomDecoder::tReader::Step(std::uint8_t byte, std::uint64_t here, tRxState first,
                                  std::uint8_t opener) {
    const tRxState before = state;
    state = static_cast<tRxState>(feed.Feed(byte));
    const tChnResult code = feed.TakeResult();
    if (state == tRxState::Ready) {
        const bool request = !layer->Master();
        tLecomTelegram telegram = Telegram(*this, code, request);
        // An ACK or NAK is a reply of its own, also where it broke a reply under way;
        // a BCC of the same value is not.
        const std::string_view text = telegram.record.StrVal.View();
        const bool alone = !request && telegram.record.Kind == lkRead && text.size() == 1 &&
                           IsControlReply(static_cast<std::uint8_t>(text[0])) &&
                           IsControlReply(byte);
        delivered.emplace(alone || !start ? here : *start, std::move(telegram));
        std::uint16_t length = 0;
        layer->ChReceive(length);  // and the receiver waits for the next
        state = waiting;
        start.reset();
        return;
    }
    // Another EOT before the address still opens the same request.
    const bool repeated = before == tRxState::Address1;
    if (byte == opener && state == first && !repeated)
        start = here;
    else if (state == waiting)
        start.reset();
}

tLecomTelegram tLecomDecoder::Telegram(tReader& reader, tChnResult code, bool request) {
    tLecomTelegram telegram;
    telegram.request = request;
    std::memcpy(&telegram.record, reader.feed.Buffer().data(), sizeof telegram.record);
    if (request) {
        std::uint16_t source = 0;
        std::uint16_t node = 0;
        reader.layer->ChGetNode(source, node);
        telegram.node = static_cast<std::uint8_t>(node);
    }
    const auto number = static_cast<std::uint8_t>(code & 0xFF);
    if (number == kLecomBccError)
        telegram.bcc = tCheck::Bad;
    else if (code == 0 && CarriesBcc(telegram.record, request))
        telegram.bcc = tCheck::Good;
    if (code != 0) telegram.fault = reader.feed.Text(code);
    return telegram;
}

void tLecomDecoder::Byte(std::uint8_t byte) {
    const std::uint64_t here = Position();
    slave_.Step(byte, here, tRxState::Address1, lecom::EOT);
    master_.Step(byte, here, tRxState::Code, lecom::STX);
    // The body of a write request reads as a reply too; the request began first.
    if (slave_.delivered) master_.delivered.reset();
    for (tReader* reader : {&slave_, &master_}) {
        if (reader->delivered) Give(*reader);
    }
}

void tLecomDecoder::Give(tReader& reader) {
    auto [first, telegram] = std::move(*reader.delivered);
    reader.delivered.reset();
    Emit(first, Position(), std::move(telegram));
}

std::uint64_t tLecomDecoder::Claimed() const {
    std::uint64_t claimed = Next();
    for (const tReader* reader : {&slave_, &master_}) {
        if (reader->start) claimed = std::min(claimed, *reader->start);
    }
    return claimed;
}

}  // namespace wirelab
