#include "channels/decode/LayerFeed.h"

#include "channels/mbox/ChnMBox.h"

namespace wirelab {

namespace {

// One byte at a time: a mailbox of 2 holds one.
constexpr std::uint16_t kLineSize = 2;

}  // namespace

tLayerFeed::tLayerFeed(TChnVirt* layer, const std::string& params, std::size_t bufferSize)
    : line_(std::make_unique<tMailBox>(kLineSize)),
      back_(std::make_unique<tMailBox>(kLineSize)),
      buffer_(bufferSize),
      layer_(layer) {
    layer_->ChSetParam(params + " NAM=MBOX RMB=" + std::to_string(line_->Handle()) +
                       " SMB=" + std::to_string(back_->Handle()) + " LRB=1");
    if (const tChnResult code = layer_->ChResult(); code != 0) {
        failure_ = layer_->ChResultStr(code) + ": " + layer_->ChErrorDetail();
        return;
    }
    layer_->ChReceiveBuffer(buffer_.data(), static_cast<std::uint16_t>(buffer_.size()));
    layer_->ChOpen();
    layer_->ChConnect();
    if (const tChnResult code = layer_->ChResult();
        code != 0 || layer_->ChState() != kStateConnected)
        failure_ = layer_->ChResultStr(code);
}

tLayerFeed::~tLayerFeed() = default;

std::uint16_t tLayerFeed::Feed(std::uint8_t byte) {
    line_->Put(byte);
    return layer_->ChReceiveReady();
}

}  // namespace wirelab
