#include "channels/decode/LinkDecoder.h"

#include <array>
#include <utility>

#include "channels/decode/AtDecoder.h"
#include "channels/decode/LecomDecoder.h"
#include "channels/decode/PrtDecoder.h"

namespace wirelab {

namespace {

constexpr std::array<const char*, 4> kNames{"raw", "prt", "lecom", "at"};

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A protocol decoder whose layers did not come up says why.
template <class Decoder>
std::unique_ptr<tDecoder> Made(std::unique_ptr<Decoder> decoder, std::string& failure) {
    if (!decoder->Ready() && failure.empty())
        failure = "the receiver of the decoder does not run (is the registry started?)";
    return decoder;
}

}  // namespace

const char* DecoderKindName(tDecoderKind kind) {
    return kNames[static_cast<std::size_t>(kind)];
}

std::optional<tDecoderKind> DecoderKindOf(std::string_view name) {
    const std::string lower = Lower(name);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (lower == kNames[i]) return static_cast<tDecoderKind>(i);
    }
    return std::nullopt;
}

tLinkDecoder::tLinkDecoder(tDecoderKind fromA, tDecoderKind fromB) : kinds_{fromA, fromB} {
    std::shared_ptr<tAtSession> dialogue;
    for (std::size_t i = 0; i < 2; ++i) {
        switch (kinds_[i]) {
            case tDecoderKind::Raw:
                break;
            case tDecoderKind::Prt:
                decoders_[i] = Made(std::make_unique<tPrtDecoder>(), failure_);
                break;
            case tDecoderKind::Lecom:
                decoders_[i] = Made(std::make_unique<tLecomDecoder>(), failure_);
                break;
            case tDecoderKind::At:
                if (!dialogue) dialogue = std::make_shared<tAtSession>();
                decoders_[i] = std::make_unique<tAtDecoder>(dialogue);
                break;
        }
    }
}

tLinkDecoder::~tLinkDecoder() = default;

void tLinkDecoder::Line(const tRecordLine& line) {
    if (line.kind == tRecordLine::tKind::Note) {
        tLinkItem item{tLinkItem::tKind::Note, line.side, {}, line.text};
        item.decoded.timeUs = line.timeUs;
        out_.push_back(std::move(item));
        return;
    }
    tDecoder* decoder = decoders_[Index(line.side)].get();
    if (decoder == nullptr) {
        tLinkItem item{tLinkItem::tKind::Raw, line.side, {}, {}};
        item.decoded.timeUs = line.timeUs;
        item.decoded.bytes = line.bytes;
        out_.push_back(std::move(item));
        return;
    }
    decoder->Feed(line.bytes, line.timeUs);
    Collect(line.side);
}

void tLinkDecoder::Finish() {
    for (tSide side : {tSide::A, tSide::B}) {
        if (tDecoder* decoder = decoders_[Index(side)].get()) {
            decoder->Finish();
            Collect(side);
        }
    }
}

void tLinkDecoder::Collect(tSide side) {
    for (tDecoded& decoded : decoders_[Index(side)]->Take())
        out_.push_back({tLinkItem::tKind::Decoded, side, std::move(decoded), {}});
}

}  // namespace wirelab
