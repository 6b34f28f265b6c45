// Random files and random writes: a write changes what it targets and nothing else that can be
// read back, whatever the mix of sections, duplicates, comments and line endings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/profile/test_files.h"

using qbx::testing::ReadFile;
using qbx::testing::TempDir;
using qbx::testing::WriteFile;

namespace {

// The third name is spelled in Windows-1251 bytes, and every byte of all three names is a letter
// whose case RandomCase can flip.
const std::vector<std::string> kSections = {"Alpha", "beta", "\xc3\xe0\xec\xec\xe0"};  // Гамма
// "x y" has a blank inside, which belongs to the name, unlike the blanks that Line puts around it.
const std::vector<std::string> kKeys = {"k", "Key", "x y"};

// All random choices draw from one engine, so a seed fixes the whole run; an added or removed draw
// shifts everything drawn after it.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Needs n of at least 1, because the range 0 to n - 1 must not be empty. Below(3) gives 0, 1
    // or 2, so as a condition it is false one time in three.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // The result refers into `items`. For a vector built in the call it lives only until the end
    // of that statement, so those callers copy the string at once.
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
    }

    // Upper or lower case at random, the Cyrillic letters of the names included.
    std::string RandomCase(std::string s) {
        for (char& c : s) {
            auto b = static_cast<unsigned char>(c);
            if (Below(2)) continue;
            // Bit 5 is the case of Latin letters and of the Windows-1251 Cyrillic ones.
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0xC0) {
                // Flipping the bit works both ways: 'k' (0x6B) becomes 'K' (0x4B), and 0xE0
                // becomes 0xC0. The blank in "x y" fails the test above and stays.
                c = static_cast<char>(b ^ 0x20);
            }
        }
        return s;
    }
    // The empty string is listed twice to make it the likeliest pick, at two in five.
    std::string Blanks() { return Pick(std::vector<std::string>{"", "", " ", "\t", "  \t"}); }

    // Of eight equal cases two give a section header, three an entry, one a comment or malformed
    // line, and two a line that is empty or blank. The test never says how such a line must be
    // read; it only compares readings before and after a write.
    std::string Line() {
        switch (Below(8)) {
            case 0:
            case 1:
                return Blanks() + "[" + Blanks() + RandomCase(Pick(kSections)) + Blanks() + "]" +
                       Pick(std::vector<std::string>{"", "", " ; note", "x"});
            case 2:
            case 3:
            case 4:
                return Blanks() + RandomCase(Pick(kKeys)) + Blanks() + "=" +
                       Pick(std::vector<std::string>{"", "v1", " spaced ", "\"q\"", "'a'", "a=b",
                                                     "\xe0\xff", "\"half"});
            case 5:
                return Pick(std::vector<std::string>{";k=comment", "; [Alpha]", "junk", "[broken"});
            default:
                return Blanks();
        }
    }

    // Gives 0 to 13 lines, so an empty file occurs too. Each ending is drawn separately, which
    // mixes them within one file.
    std::string File() {
        std::string file;
        int lines = Below(14);
        for (int i = 0; i < lines; ++i) {
            file += Line();
            // Inner lines always get an ending; the last one goes without it one time in three.
            if (i + 1 < lines || Below(3)) {
                file += Pick(std::vector<std::string>{"\r\n", "\n", "\r"});
            }
        }
        return file;
    }

private:
    std::mt19937 random_;
};

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

std::string Read(const std::string& section, const std::string& key, const std::string& path) {
    char buf[256];
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buf, sizeof buf, path.c_str());
    return buf;
}

// Reads all nine pairs of section and key, stored under the spelling of kSections and kKeys
// whatever the case in the file.
Snapshot Take(const std::string& path) {
    Snapshot s;
    for (const auto& section : kSections) {
        for (const auto& key : kKeys) s[{section, key}] = Read(section, key, path);
    }
    return s;
}

std::vector<std::string> List(const char* section, const std::string& path) {
    char buf[1024];
    DWORD n = GetPrivateProfileStringA(section, nullptr, "", buf, sizeof buf, path.c_str());
    std::vector<std::string> names;
    // The count leaves out the final NUL. For "Alpha\0beta\0\0" it is 11: `i` goes from 0 to 6,
    // then to 11, and the loop ends.
    for (DWORD i = 0; i < n; i += static_cast<DWORD>(names.back().size()) + 1) {
        names.emplace_back(buf + i);
    }
    return names;
}

// The names of kSections in the spelling given there (the names differ in more than case, and
// setting bit 5 folds both the Latin and the Windows-1251 Cyrillic letters).
std::vector<std::string> Canonical(const std::vector<std::string>& listed) {
    std::vector<std::string> out;
    for (const auto& n : listed) {
        out.push_back(n);
        for (const auto& s : kSections) {
            // The form with four iterators also compares lengths, so a name that is only a prefix
            // does not match. A name without a match stays as it was listed.
            if (std::equal(n.begin(), n.end(), s.begin(), s.end(), [](char a, char b) {
                    return (static_cast<unsigned char>(a) | 0x20) ==
                           (static_cast<unsigned char>(b) | 0x20);
                })) {
                out.back() = s;
            }
        }
    }
    return out;
}

TEST(ProfileRandom, WritesChangeOnlyTheirTarget) {
    // Each run takes a new seed, which the trace shows on failure; putting that number here
    // replays the run.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator gen(seed);
    TempDir dir;
    const std::string path = dir.File("Plugins.ini");
    for (int round = 0; round < 300; ++round) {
        const std::string original = gen.File();
        WriteFile(path, original);
        SCOPED_TRACE("round " + std::to_string(round) + ", file \"" + original + "\"");
        const Snapshot before = Take(path);
        const std::vector<std::string> sectionsBefore = List(nullptr, path);

        const std::string& section = gen.Pick(kSections);
        const std::string& key = gen.Pick(kKeys);
        const std::string value = gen.Pick(std::vector<std::string>{"new", "n v", "\xc0", ""});
        // 0 sets the key, 1 deletes it, 2 deletes the whole section.
        const int op = gen.Below(3);
        // The call gets names in random case while the expectation uses the plain spelling, so the
        // write must match names regardless of case.
        const std::string givenSection = gen.RandomCase(section);
        const std::string givenKey = gen.RandomCase(key);
        BOOL ok = op == 0   ? WritePrivateProfileStringA(givenSection.c_str(), givenKey.c_str(),
                                                         value.c_str(), path.c_str())
                  : op == 1 ? WritePrivateProfileStringA(givenSection.c_str(), givenKey.c_str(),
                                                         nullptr, path.c_str())
                            : WritePrivateProfileStringA(givenSection.c_str(), nullptr, nullptr,
                                                         path.c_str());
        ASSERT_EQ(ok, TRUE);

        Snapshot expected = before;
        if (op == 0) expected[{section, key}] = value;
        if (op == 1) expected[{section, key}] = "<none>";
        if (op == 2) {
            for (const auto& k : kKeys) expected[{section, k}] = "<none>";
        }
        ASSERT_EQ(Take(path), expected) << "op " << op << " on " << givenSection << "/" << givenKey
                                        << ", now \"" << ReadFile(path) << "\"";

        // Sections keep their order; a new one comes last, a deleted one goes.
        std::vector<std::string> sectionsAfter = List(nullptr, path);
        std::vector<std::string> lowerBefore = Canonical(sectionsBefore);
        std::vector<std::string> lowerAfter = Canonical(sectionsAfter);
        std::vector<std::string> expectedSections;
        for (const auto& n : lowerBefore) {
            // Every match is dropped, so a name listed more than once must vanish entirely.
            if (!(op == 2 && n == section)) expectedSections.push_back(n);
        }
        // Only setting a key may add a section; deleting a key from an absent section must not
        // create it.
        if (op == 0 &&
            std::find(lowerBefore.begin(), lowerBefore.end(), section) == lowerBefore.end()) {
            expectedSections.push_back(section);
        }
        EXPECT_EQ(lowerAfter, expectedSections);
    }
}

}  // namespace
