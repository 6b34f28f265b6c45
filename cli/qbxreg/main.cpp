#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/qbxreg/qbxreg.h"
#include "platform/posix_handles.h"

namespace {

// Standard output through write(2), keeping the error of the first write that failed, so that
// a full disk or a closed pipe can be reported by name.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~OutputBuffer() override { Drain(); }
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        if (error_ == 0 && !qbx::WriteAll(fd_, pending)) error_ = errno;
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    char buffer_[8192];
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    OutputBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    qbx::qbxreg::Console console{std::cin, out, std::cerr, isatty(STDIN_FILENO) == 1};
    const int status = qbx::qbxreg::Run(args, console);
    out.flush();
    // Output that could not be written is a failure of its own, reported even when the command
    // itself was done (a value stored by add stays stored).
    if (buffer.error() != 0) {
        std::cerr << "ERROR: The output could not be written: " << std::strerror(buffer.error())
                  << ".\n";
        return qbx::qbxreg::kFailed;
    }
    return status;
}
