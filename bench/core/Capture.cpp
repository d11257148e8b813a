#include "bench/core/Capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace wirelab {

namespace {

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// A new or emptied file; -1 with the reason. A FIFO without a reader is
// refused instead of waited for; the descriptor then writes blocking.
int OpenForWriting(const std::string& path, std::string& reason) {
    if (path.empty()) {
        reason = "no file name";
        return -1;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = Reason(path, errno);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// 0 when all of it was written, otherwise the errno of the write that failed.
int WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t count = write(fd, data, length);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return count < 0 ? errno : EIO;
        data += count;
        length -= static_cast<std::size_t>(count);
    }
    return 0;
}

}  // namespace

tCapture::~tCapture() {
    Stop();
}

std::string tCapture::Start(const std::string& path, tCaptureMode mode, bool withSent) {
    Stop();
    std::string reason;
    const int fd = OpenForWriting(path, reason);
    if (fd < 0) return reason;
    path_ = path;
    mode_ = mode;
    withSent_ = withSent;
    fd_ = fd;
    stopping_ = false;
    failure_.clear();
    waiting_.clear();
    collected_.clear();
    writer_ = std::thread([this] { Write(); });
    return {};
}

void tCapture::Stop() {
    if (!Running()) return;
    HandOver();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    close(fd_);
    fd_ = -1;
}

bool tCapture::Takes(tRowKind kind) const {
    return Running() && (kind != tRowKind::Sent || withSent_);
}

void tCapture::Data(tRowKind kind, std::string_view bytes) {
    if (mode_ == tCaptureMode::Raw && Takes(kind)) Collect(bytes);
}

void tCapture::Line(tRowKind kind, const std::string& text) {
    if (mode_ == tCaptureMode::Text && Takes(kind)) {
        Collect(Utf8OfLatin1(text));
        Collect("\n");
    }
}

void tCapture::Collect(std::string_view bytes) {
    collected_ += bytes;
}

void tCapture::HandOver() {
    if (collected_.empty()) return;
    {
        const std::lock_guard lock(mutex_);
        if (!failure_.empty()) {
            collected_.clear();
            return;
        }
        if (waiting_.size() + collected_.size() > kMostWaiting) {
            failure_ = path_ + ": the disk does not keep up, " +
                       std::to_string(kMostWaiting >> 20) + " MiB waiting";
            waiting_.clear();
        } else if (waiting_.empty()) {
            waiting_.swap(collected_);
        } else {
            waiting_ += collected_;
        }
    }
    collected_.clear();
    wake_.notify_one();
}

// The writer: takes what waits, writes it outside the lock, until asked to
// stop with nothing left or until a write fails.
void tCapture::Write() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !waiting_.empty() || stopping_ || !failure_.empty(); });
        if (!failure_.empty() || (waiting_.empty() && stopping_)) return;
        const std::string batch = std::exchange(waiting_, {});
        lock.unlock();
        const int error = WriteAll(fd_, batch.data(), batch.size());
        lock.lock();
        if (error != 0) {
            failure_ = Reason(path_, error);
            waiting_.clear();
            return;
        }
    }
}

std::string tCapture::TakeFailure() {
    if (!Running()) return {};
    std::string failure;
    {
        const std::lock_guard lock(mutex_);
        failure = failure_;
    }
    if (!failure.empty()) Stop();
    return failure;
}

std::string AutoCaptureName(char letter, std::int64_t epochMs, tCaptureMode mode) {
    const auto seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[64];
    std::snprintf(name, sizeof name, "wirelab-%c-%04d-%02d-%02d_%02d-%02d-%02d.%s", letter,
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, mode == tCaptureMode::Raw ? "bin" : "txt");
    return name;
}

std::string Utf8OfLatin1(const std::string& text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string SaveTextFile(const std::string& path, const std::string& text) {
    std::string reason;
    const int fd = OpenForWriting(path, reason);
    if (fd < 0) return reason;
    const int error = WriteAll(fd, text.data(), text.size());
    const int closed = close(fd) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) return Reason(path, error != 0 ? error : closed);
    return {};
}

}  // namespace wirelab
