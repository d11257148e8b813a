#pragma once
// ser2net (the Debian package) as a real COM-PORT server for tests and
// benchmarks: started on one device with a configuration of its own, an
// RFC 2217 port and a raw port on 127.0.0.1, and killed at the end.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace wirelab::test {

class Ser2net {
public:
    // The program's path, or "" when ser2net is not installed.
    static std::string Program();

    // strace's path, or "" when it is not installed.
    static std::string Tracer();

    // Starts ser2net serving device (a tty path) and waits, bounded, until
    // both ports listen; Error() says what failed. Traced, it runs under
    // strace, which writes the ioctl calls on the device to IoctlTrace().
    explicit Ser2net(const std::string& device, bool traced = false);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Ends it (its connections close as it goes), and starts it again on the
    // same device and ports; Restart is false, with Error(), when it does not
    // listen again.
    void Stop();
    bool Restart();

    bool Running() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    std::uint16_t Rfc2217Port() const { return rfc2217Port_; }
    std::uint16_t RawPort() const { return rawPort_; }
    pid_t Pid() const { return pid_; }
    // The ioctl calls ser2net has made so far, as strace writes them.
    std::string IoctlTrace() const;

private:
    bool Start(const std::string& program);
    bool AwaitListening();
    std::string FileText(const char* name) const;
    pid_t ServerPid() const;

    std::string device_;
    bool traced_ = false;
    std::string folder_;
    pid_t pid_ = -1;  // ser2net's, or strace's when traced
    std::uint16_t rfc2217Port_ = 0;
    std::uint16_t rawPort_ = 0;
    std::string error_;
};

}  // namespace wirelab::test
