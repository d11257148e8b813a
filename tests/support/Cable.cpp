#include "tests/support/Cable.h"

#include <array>

namespace wirelab {

void CableDirection::Carry(IWireEnd& from, IWireEnd& to) {
    std::array<std::uint8_t, 4096> chunk{};
    std::vector<std::uint8_t> more;
    for (std::size_t count = 0; (count = from.Take(chunk.data(), chunk.size())) > 0;)
        more.insert(more.end(), chunk.data(), chunk.data() + count);
    if (damage && !more.empty()) damage(more);
    inFlight_.insert(inFlight_.end(), more.begin(), more.end());
    const std::size_t given = to.Give(inFlight_.data(), inFlight_.size());
    inFlight_.erase(inFlight_.begin(), inFlight_.begin() + static_cast<std::ptrdiff_t>(given));
    carried_ += given;
}

}  // namespace wirelab
