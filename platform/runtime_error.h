// The platform's runtime error: a number and a description, thrown inside a member and turned
// into HRESULT 0x800A0000 | number where a call leaves through a binary interface.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/text/codepage.h"
#include "platform/win_types.h"

namespace qbx {

class RuntimeError : public std::exception {
public:
    RuntimeError(std::int32_t number, std::u16string description)
        : number_(number), description_(std::move(description)),
          what_(text::Utf16ToUtf8(description_)) {}

    static RuntimeError InvalidProcedureCall() {
        return {5, u"Invalid procedure call or argument"};
    }
    static RuntimeError Overflow() { return {6, u"Overflow"}; }
    static RuntimeError TypeMismatch() { return {13, u"Type mismatch"}; }

    std::int32_t number() const { return number_; }
    const std::u16string& description() const { return description_; }
    HRESULT hresult() const {
        return static_cast<HRESULT>(QBX_RUNTIME_ERROR_FACILITY |
                                    (static_cast<std::uint32_t>(number_) & 0xFFFFu));
    }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::int32_t number_;
    std::u16string description_;
    std::string what_;
};

}  // namespace qbx
