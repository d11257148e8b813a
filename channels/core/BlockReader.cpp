#include "channels/core/BlockReader.h"

#include <algorithm>

namespace wirelab {

// The layer below is asked whether bytes wait before each block, as before each
// byte: its readiness is where a layer reports line errors and keeps its filters.
bool tBlockReader::Refill(TChnVirt& below, std::size_t wanted) {
    if (below.ChReceiveReady() != 0) return false;
    const auto most = static_cast<std::uint16_t>(std::min(wanted, block_.size()));
    pos_ = 0;
    end_ = below.ChReceiveBlock(block_.data(), most);
    spoiledLast_ = below.ChReceiveResult() != 0;
    if (spoiledLast_ && end_ == 0) block_[end_++] = 0;  // a code that came alone
    return end_ > 0;
}

}  // namespace wirelab
