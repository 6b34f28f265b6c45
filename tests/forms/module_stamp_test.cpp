// The about box's reading of a module file: PE images made by the test, ELF files with and
// without the link-time note, the real module; and the link time written in the user's names.
#include "forms/module_stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "forms/about_box.h"
#include "platform/text/codepage.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/requirement.h"

namespace qbx::forms {
namespace {

// Writes the value's bytes that fall below `limit` (the file grows to hold them).
void PutLittleEndian(std::string& file, std::size_t at, std::uint32_t value, int width,
                     std::size_t limit) {
    // The bytes go out lowest first. 0x4550 at offset 128 becomes 50 45 00 00, and with a limit of
    // 130 only the 50 and 45 are written, so a field can be cut in its middle just as a truncated
    // file would cut it.
    for (int i = 0; i < width; ++i) {
        const std::size_t where = at + static_cast<std::size_t>(i);
        if (where >= limit) return;
        if (file.size() <= where) file.resize(where + 1, '\0');
        file[where] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// A DOS/PE image reduced to what the reader looks at: "MZ", the PE header's offset at 60, the
// signature there and the time stamp 8 bytes behind it. A `size` cuts or pads the file; what
// lies beyond it is never written (an offset far outside makes no huge file).
std::string PeImage(std::int32_t peOffset, std::uint32_t signature, std::uint32_t stamp,
                    std::size_t size = 0) {
    // A size of 0 means no limit, so an empty file cannot be asked for here; the table writes that
    // one as a plain string.
    const std::size_t limit = size != 0 ? size : SIZE_MAX;
    std::string file = "MZ";
    PutLittleEndian(file, 60, static_cast<std::uint32_t>(peOffset), 4, limit);
    // A negative offset is only stored in its field, -4 as FC FF FF FF. Nothing can be written at
    // that place: converted to an unsigned position it would lie near the top of the address
    // range, and the string could not grow to it.
    if (peOffset >= 0) {
        PutLittleEndian(file, static_cast<std::size_t>(peOffset), signature, 4, limit);
        // The stamp needs the bytes from offset + 8 to offset + 11. With the header at 200 and a
        // size of 212 it ends exactly with the file; with the header at 128 and a size of 134 it
        // would start at 136, so none of it is written while the signature before it stays whole.
        PutLittleEndian(file, static_cast<std::size_t>(peOffset) + 8, stamp, 4, limit);
    }
    // The writes above already stop at the limit, so for the sizes in the table this pads: the 132
    // bytes up to the end of the signature grow to 134 in the cut-off case.
    if (size != 0) file.resize(size, '\0');
    return file;
}

// Compared as four bytes, 50 45 00 00: the two letters and two zero bytes. The zeros count as
// well, which is why the table has a signature with the right letters and a nonzero byte behind
// them.
constexpr std::uint32_t kPe = 0x4550;

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only, as GoogleTest requires.
struct StampCase {
    const char* name;
    std::string file;
    ModuleStamp expected;
};

class ReadModuleStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(ReadModuleStampTest, ReadsTheFixedOffsets) {
    const StampCase& c = GetParam();
    const ModuleStamp stamp = ReadModuleStamp(c.file);
    // The kinds are compared as integers so that a failure prints them as numbers.
    EXPECT_EQ(static_cast<int>(stamp.kind), static_cast<int>(c.expected.kind));
    EXPECT_EQ(stamp.seconds, c.expected.seconds);
}

// The ELF entry's literal is split after \x7f because the E that follows is a hexadecimal digit
// and would be taken into the escape. Its length of 7 counts the four magic bytes and the three
// after them, and 120 zero bytes make the file 127 bytes long.
const StampCase kStampCases[] = {
    {"TimeStampZero", PeImage(128, kPe, 0), {StampKind::LinkTime, 0}},
    {"OrdinaryTimeStamp", PeImage(128, kPe, 1798675200), {StampKind::LinkTime, 1798675200}},
    // Unsigned: after 2038, never before 1970.
    {"HighBitSet", PeImage(128, kPe, 0x80000000u), {StampKind::LinkTime, 2147483648}},
    {"AllBitsSet", PeImage(128, kPe, 0xFFFFFFFFu), {StampKind::LinkTime, 4294967295}},
    {"HeaderAtTheLastPossiblePlace", PeImage(200, kPe, 7, 212), {StampKind::LinkTime, 7}},
    // The time stamp beyond the end of the file reads as 0.
    {"TimeStampCutOff", PeImage(128, kPe, 99, 134), {StampKind::LinkTime, 0}},
    {"NegativeOffset", PeImage(-4, kPe, 0), {StampKind::BadPeSignature, 0}},
    {"OffsetBeyondTheFile", PeImage(128, kPe, 0, 100), {StampKind::BadPeSignature, 0}},
    {"SignatureCutOff", PeImage(128, kPe, 0, 130), {StampKind::BadPeSignature, 0}},
    {"OffsetFarOutside", PeImage(0x7FFFFFFF, kPe, 0, 64), {StampKind::BadPeSignature, 0}},
    {"WrongSignature", PeImage(128, 0x454E, 0), {StampKind::BadPeSignature, 0}},
    {"SignatureWithoutZeroBytes", PeImage(128, 0x01004550, 0), {StampKind::BadPeSignature, 0}},
    {"OnlyMz", "MZ", {StampKind::BadPeSignature, 0}},
    {"EmptyFile", "", {StampKind::BadDosHeader, 0}},
    {"OneByte", "M", {StampKind::BadDosHeader, 0}},
    {"SwappedLetters", "ZM" + std::string(200, '\0'), {StampKind::BadDosHeader, 0}},
    {"TextFile", "hello, world\n", {StampKind::BadDosHeader, 0}},
    {"ElfWithoutNote", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(120, '\0'),
     {StampKind::BadDosHeader, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadModuleStampTest, ::testing::ValuesIn(kStampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadModuleStampOf, TheBuiltModuleCarriesItsLinkTime) {
    const std::string path = std::string(QBX_BINARY_DIR) + "/bin/glyvel.qbx";
    const ModuleStamp stamp = ReadModuleStampOf(path);
    ASSERT_EQ(stamp.kind, StampKind::LinkTime);
    // With this variable set and not empty the stamp must be exactly its value, and the file's
    // modification time says nothing about it. The test therefore has to run with the same value
    // the module was linked with.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch) {
        EXPECT_EQ(stamp.seconds, std::strtoll(epoch, nullptr, 10));
        return;
    }
    // Written just before the link, so a little before the file's modification time.
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_LE(stamp.seconds, info.st_mtime);
    // The stamp may be up to 599 seconds older than the file: with a modification time of 1000000,
    // the values 999401 to 1000000 pass.
    EXPECT_GT(stamp.seconds, info.st_mtime - 600);
}

TEST(ReadModuleStampOf, FilesThatCannotBeReadHaveABadDosHeader) {
    const qbx::testing::TempDir folder;
    // A missing file and a folder both give the kind that a file without "MZ" gives, so callers
    // get no separate read error. The real image written to the same folder afterwards shows that
    // reading from disk does work there.
    for (const std::string& path : {std::string("/nonexistent/glyvel.qbx"), folder.path().string()}) {
        EXPECT_EQ(ReadModuleStampOf(path).kind, StampKind::BadDosHeader) << path;
    }
    const std::string pe = folder.Write("pe.qbx", PeImage(64, kPe, 86400)).string();
    EXPECT_EQ(ReadModuleStampOf(pe), (ModuleStamp{StampKind::LinkTime, 86400}));
}

struct TimeCase {
    std::int64_t seconds;
    const char* locale;
    std::u16string expected;
};

TEST(FormatLinkTime, DayMonthYearWeekdayAndTimeInTheLocalesNames) {
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so that case shows 01:02:03 and catches
    // swapped fields. The two large values lie beyond a signed 32-bit time.
    const TimeCase cases[] = {
        {0, "C", u"01 January 1970, Thu - 00:00:00"},
        {2147483648, "C", u"19 January 2038, Tue - 03:14:08"},
        {4294967295, "C", u"07 February 2106, Sun - 06:28:15"},
        {1798675200 + 3723, "C", u"31 December 2026, Thu - 01:02:03"},
        {0, "ru_RU.UTF-8", u"01 января 1970, Чт - 00:00:00"},
        {2147483648, "ru_RU.UTF-8", u"19 января 2038, Вт - 03:14:08"},
        {4294967295, "ru_RU.UTF-8", u"07 февраля 2106, Вс - 06:28:15"},
    };
    for (const TimeCase& c : cases) {
        const UserTimeLocale names(c.locale);
        QBX_REQUIRE_INSTALLED(names.ok(), "the locale " << c.locale);
        EXPECT_EQ(text::Utf16ToUtf8(FormatLinkTime(c.seconds, names.get())),
                  text::Utf16ToUtf8(c.expected))
            << c.seconds << " " << c.locale;
    }
}

TEST(FormatLinkTime, TheUsersLocaleComesFromTheEnvironment) {
    // LC_ALL outranks LANG and the other LC_ variables, so the machine's own settings do not
    // matter. It has to be set before the locale object below is made, since that object takes its
    // locale from the environment.
    const qbx::testing::ScopedEnv russian("LC_ALL", "ru_RU.UTF-8");
    const UserTimeLocale names;
    QBX_REQUIRE_INSTALLED(names.ok(), "the locale ru_RU.UTF-8");
    EXPECT_EQ(FormatLinkTime(0, names.get()), u"01 января 1970, Чт - 00:00:00");
}

TEST(AboutMessage, FiveLinesJoinedByCrLf) {
    const UserTimeLocale names("C");
    const std::u16string head = u"Плагин для Quillbox - Glyphveil версия 1.0 сборка 32\r\n";
    const std::u16string tail =
        u"\r\n© 2026 Kestrane Software\r\n\r\nНажмите ОК чтобы перейти на мою страницу";
    struct Case {
        ModuleStamp stamp;
        std::u16string statusLine;
    };
    // The letters in the last status line are written as escapes because they are the Cyrillic
    // U+0420 and U+0415, which look just like Latin P and E; typed in the other alphabet, the
    // comparison would fail with no visible difference.
    const Case cases[] = {
        {{StampKind::LinkTime, 0}, u"Дата компиляции: 01 January 1970, Thu - 00:00:00 (GMT)"},
        {{StampKind::BadDosHeader, 0}, u"неверный DOS заголовок"},
        {{StampKind::BadPeSignature, 0}, u"неверный формат файла \u0420\u0415"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::Utf16ToUtf8(AboutMessage(c.stamp, names.get())),
                  text::Utf16ToUtf8(head + c.statusLine + tail));
    }
    // The prompt's "ОК" is Cyrillic.
    EXPECT_NE(AboutMessage(cases[0].stamp, names.get()).find(u"\u041E\u041A"), std::u16string::npos);
}

}  // namespace
}  // namespace qbx::forms
