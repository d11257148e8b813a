#include "tests/support/PtyPair.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/PollUntil.h"

namespace wirelab {

PtyPair::PtyPair() {
    if (!Made()) ADD_FAILURE() << Error();
}

void PtyPair::WriteMaster(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t count = WriteMasterSome(bytes.data() + done, bytes.size() - done);
        ASSERT_GT(count, 0u) << "the pty master took no bytes, errno " << errno;
        done += count;
    }
}

void PtyPair::WriteMaster(const std::string& text) {
    WriteMaster(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> PtyPair::ReadMaster(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    PollUntil(
        [&] {
            const std::vector<std::uint8_t> more = ReadMaster();
            bytes.insert(bytes.end(), more.begin(), more.end());
            return bytes.size() >= count;
        },
        kKernelWait);
    return bytes;
}

}  // namespace wirelab
