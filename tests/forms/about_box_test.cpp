// ShowAbout with a scripted message box and a stand-in xdg-open found through PATH.
#include "forms/about_box.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/form_fixture.h"

namespace qbx::forms {
namespace {

using testing::FormsTest;
using testing::U8;
namespace fs = std::filesystem;

class AboutTest : public FormsTest {
protected:
    AboutTest() { fs::create_directories(dir_.path() / "bin"); }

    // An xdg-open that adds a line with its arguments to `opened` (PATH holds nothing else).
    void InstallXdgOpen() {
        const fs::path script =
            dir_.Write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + Opened() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string Opened() const { return dir_.File("opened"); }
    // Waits for the stand-in to have written its file (it is not waited for by ShowAbout).
    std::optional<std::string> WaitForOpened() const {
        for (int i = 0; i < 500; ++i) {
            // The shell creates the file before echo writes the line: wait for a whole line.
            if (fs::exists(Opened())) {
                std::string lines = qbx::testing::ReadFile(Opened());
                if (!lines.empty() && lines.back() == '\n') return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    std::string Module(const std::string& bytes) const {
        return dir_.Write("glyvel.qbx", bytes).string();
    }

    qbx::testing::ScopedEnv path_{"PATH", (dir_.path() / "bin").string()};
};

TEST_F(AboutTest, OkOpensTheHomePage) {
    InstallXdgOpen();
    ShowAboutFor(std::string(QBX_BINARY_DIR) + "/bin/glyvel.qbx");
    ASSERT_EQ(boxes_->shown.size(), 1u);
    const ui::MsgBoxRequest& box = boxes_->shown[0];
    EXPECT_EQ(box.title, u"Glyphveil");
    EXPECT_TRUE(box.ok_cancel);
    EXPECT_EQ(box.default_button, 0);
    EXPECT_EQ(box.icon, ui::MsgBoxRequest::Icon::Information);
    EXPECT_NE(box.text.find(u"\r\nДата компиляции: "), std::u16string::npos) << U8(box.text);
    EXPECT_EQ(WaitForOpened(), "https://kestrane.example/glyphveil\n");
}

TEST_F(AboutTest, CancelOpensNothing) {
    InstallXdgOpen();
    boxes_->answers = {ui::kMsgBoxCancel, ui::kMsgBoxOk};
    ShowAboutFor(Module("MZ"));
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_NE(boxes_->shown[0].text.find(u"неверный формат файла РЕ"), std::u16string::npos);
    // Then OK: the page is opened once, by the second box only.
    ShowAboutFor(Module("MZ"));
    EXPECT_EQ(WaitForOpened(), "https://kestrane.example/glyphveil\n");
}

TEST_F(AboutTest, AMissingModuleAndAMissingBrowserEndQuietly) {
    // No xdg-open on PATH.
    ShowAboutFor(dir_.File("no-such-module.qbx"));
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_NE(boxes_->shown[0].text.find(u"\r\nневерный DOS заголовок\r\n"), std::u16string::npos);
}

// A module file that cannot be read shows as a bad DOS header. Its bytes, when read, would show
// a bad PE signature instead, so the line tells whether the file was read.
const std::string kMzBytes = std::string("MZ") + std::string(200, '\0');

TEST_F(AboutTest, TheModuleBytesOfTheUnreadableCasesReadAsABadPeSignature) {
    ShowAboutFor(Module(kMzBytes));
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_NE(boxes_->shown[0].text.find(u"\r\nневерный формат файла РЕ\r\n"),
              std::u16string::npos)
        << U8(boxes_->shown[0].text);
}

TEST_F(AboutTest, AModuleWithoutReadPermissionHasABadDosHeader) {
    const std::string path = Module(kMzBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (std::ifstream(path).good()) {
        GTEST_SKIP() << "root reads a file of mode 0; scripts/test.sh runs this as an ordinary user";
    }
    ShowAboutFor(path);
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_NE(boxes_->shown[0].text.find(u"\r\nневерный DOS заголовок\r\n"),
              std::u16string::npos)
        << U8(boxes_->shown[0].text);
}

// Places where no one, root included, can read the module, each in the module's folder as the
// about box finds it: opened but failing to read, or failing to open.
TEST_F(AboutTest, AModuleNoOneCanReadHasABadDosHeader) {
    struct Case {
        const char* what;
        std::function<std::string()> make;
    };
    const Case cases[] = {
        {"a folder in place of the file (read gives EISDIR)",
         [&] {
             fs::create_directory(dir_.path() / "glyvel.qbx");
             return dir_.File("glyvel.qbx");
         }},
        {"a link to itself (open gives ELOOP)",
         [&] {
             fs::create_symlink("loop.qbx", dir_.path() / "loop.qbx");
             return dir_.File("loop.qbx");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_->shown.clear();
        ShowAboutFor(c.make());
        ASSERT_EQ(boxes_->shown.size(), 1u);
        EXPECT_NE(boxes_->shown[0].text.find(u"\r\nневерный DOS заголовок\r\n"),
                  std::u16string::npos)
            << U8(boxes_->shown[0].text);
    }
}

TEST(AboutModulePath, TheModulesFolderAndBaseNameWithQbx) {
    // Linked into this test program, the module is the program itself.
    const std::string path = AboutModulePath();
    EXPECT_EQ(fs::path(path).filename(), "about_box_test.qbx");
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace qbx::forms
