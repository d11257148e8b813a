#include "bench/core/FileSender.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wirelab {

std::string tFileSender::Start(const std::string& path, std::int32_t pauseMs) {
    Stop();
    failure_.clear();
    file_.open(path, std::ios::binary | std::ios::ate);
    if (!file_.is_open()) return path + ": " + std::strerror(errno);
    const std::streamoff size = file_.tellg();
    file_.seekg(0);
    if (size <= 0) {
        Stop();
        return path + " is empty";
    }
    path_ = path;
    total_ = static_cast<std::uint64_t>(size);
    sent_ = 0;
    pauseUs_ = std::int64_t{std::clamp(pauseMs, 0, kMostPauseMs)} * 1000;
    nextUs_ = 0;
    return {};
}

void tFileSender::Stop() {
    if (file_.is_open()) file_.close();
    file_.clear();
}

std::size_t tFileSender::NextBlock(std::int64_t nowUs, std::uint8_t* data, std::size_t capacity) {
    if (!Running() || Done() || nowUs < nextUs_ || capacity == 0) return 0;
    const auto wanted =
        static_cast<std::streamsize>(std::min<std::uint64_t>(capacity, total_ - sent_));
    file_.read(reinterpret_cast<char*>(data), wanted);
    if (file_.gcount() == wanted) return static_cast<std::size_t>(wanted);
    failure_ = path_ + ": the file ended or could not be read after " + std::to_string(sent_) +
               " of " + std::to_string(total_) + " bytes";
    Stop();
    return 0;
}

void tFileSender::Sent(std::size_t length, std::int64_t nowUs) {
    sent_ += length;
    nextUs_ = nowUs + pauseUs_;
}

}  // namespace wirelab
