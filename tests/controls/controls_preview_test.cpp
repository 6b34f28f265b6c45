// controls-preview as a developer runs it: PNGs of exactly the control's surface, in the state
// asked for, and clear failures for bad usage.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the built controls-preview program through the shell and judges it by what it leaves
// behind: exit status, PNG pixels and error text. Each test works in a directory of its own, where
// Out names the files and Run keeps the tool's standard error. The tests expect status 0 with a
// picture, 2 for bad arguments, and 1 when the arguments are sound but a file cannot be read or
// written.
const std::string kTool = std::string(QBX_BINARY_DIR) + "/bin/controls-preview";

class ControlsPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name together keep apart tests that run at the same time in
        // separate processes.
        dir_ = fs::temp_directory_path() /
               ("controls-preview-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Exit status of the tool with these arguments; its standard error goes to err.txt.
    int Run(const std::string& args) {
        const std::string command =
            "QT_QPA_PLATFORM=offscreen '" + kTool + "' " + args + " 2>'" +
            (dir_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out(const std::string& name) { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(ControlsPreviewTest, AButtonInEachStateHasItsFace) {
    struct Case {
        const char* state;
        QRgb band;  // pixel (1, 10): the band colour, or the plain face
    };
    // In hot-focused the hover colour is expected, so hover wins over focus.
    for (Case c : {Case{"hot", qRgb(225, 153, 71)}, Case{"focused", qRgb(140, 170, 230)},
                   Case{"hot-focused", qRgb(225, 153, 71)}}) {
        const std::string out = Out(std::string(c.state) + ".png");
        ASSERT_EQ(Run("button --size 60x20 --caption OK --state " + std::string(c.state) +
                      " --out '" + out + "'"),
                  0)
            << c.state;
        QImage image(QString::fromStdString(out));
        ASSERT_EQ(image.size(), QSize(60, 20)) << c.state;
        // The mask drops the alpha byte, leaving only red, green and blue to compare.
        EXPECT_EQ(image.pixel(1, 10) & 0xFFFFFF, c.band & 0xFFFFFF) << c.state;
    }
    ASSERT_EQ(Run("button --size 60x20 --state pressed --out '" + Out("p.png") + "'"), 0);
    QImage pressed(QString::fromStdString(Out("p.png")));
    EXPECT_LT(qRed(pressed.pixel(30, 1)), qRed(pressed.pixel(30, 18)));  // dark at the top
    ASSERT_EQ(Run("button --size 60x20 --state disabled --container-color 102030 --out '" +
                  Out("d.png") + "'"),
              0);
    QImage disabled(QString::fromStdString(Out("d.png")));
    EXPECT_EQ(disabled.pixel(30, 10) & 0xFFFFFF, qRgb(231, 231, 224) & 0xFFFFFF);
    // The corner pixel lies outside the rounded face, so it shows the container colour 102030.
    EXPECT_EQ(disabled.pixel(0, 0) & 0xFFFFFF, qRgb(0x10, 0x20, 0x30) & 0xFFFFFF);
}

TEST_F(ControlsPreviewTest, ACheckedCheckBoxShowsItsTick) {
    ASSERT_EQ(Run("checkbox --caption Java --checked --out '" + Out("c.png") + "'"), 0);
    QImage image(QString::fromStdString(Out("c.png")));
    EXPECT_EQ(image.height(), 12);
    // No --size is given: the check box takes its width from the caption.
    EXPECT_GT(image.width(), 17);
    EXPECT_EQ(image.pixel(5, 7) & 0xFFFFFF, 0u);
}

TEST_F(ControlsPreviewTest, BadUsageIsExitTwoWithNothingWritten) {
    for (const std::string args :
         {"", "slider --out x.png", "button --out OUT", "button --size 0x5 --out OUT",
          "button --size 10 --out OUT", "button --size 20x20 --state sleepy --out OUT",
          "button --size 20x20 --container-color red --out OUT", "button --size 20x20",
          "checkbox --size 20x20 --out OUT", "button --size 20x20 --checked --out OUT",
          "button --size 20x20 --caption"}) {
        std::string a = args;
        const auto at = a.find("OUT");
        // The search is case-sensitive, so "--out" is left alone and only the capital placeholder
        // becomes a quoted path.
        if (at != std::string::npos) a.replace(at, 3, "'" + Out("bad.png") + "'");
        EXPECT_EQ(Run(a), 2) << args;
        EXPECT_FALSE(fs::exists(Out("bad.png"))) << args;
        EXPECT_GT(fs::file_size(dir_ / "err.txt"), 0u) << args;
    }
}

TEST_F(ControlsPreviewTest, AMissingPictureOrAnUnwritableFileIsExitOne) {
    // The usage is valid here; none.png was never created in the fresh directory.
    EXPECT_EQ(Run("button --size 40x20 --picture '" + Out("none.png") + "' --out '" +
                  Out("x.png") + "'"),
              1);
    EXPECT_EQ(Run("button --size 40x20 --out '" + Out("no/such/dir/x.png") + "'"), 1);
}

}  // namespace
