// Text converted between encodings with glibc's iconv, for tests that write pages in other
// encodings than UTF-8 and read them back.
#pragma once

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>

namespace qbx::testing {

// `text` converted from `from` to `to` (iconv's names: "CP1251", "KOI8-R", "UTF-16LE"...); a
// failure of the test when it does not convert.
inline std::string Iconv(const std::string& text, const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert from " << from << " to " << to;
        return {};
    }
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << "not " << from << " to " << to << ": " << text;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace qbx::testing
