// controls-preview: draws one control in one state into a PNG file.
//
//   controls-preview button --size WxH [--caption TEXT] [--picture FILE]
//                    [--state raised|focused|hot|hot-focused|pressed|disabled]
//                    [--container-color RRGGBB] --out FILE
//   controls-preview checkbox [--caption TEXT] [--checked] [--focused] --out FILE
//
// The state is reached the way a user reaches it: the focus arrives, the pointer moves in, the
// left button goes down, the program sets Enabled to false, the box is clicked. Captions are
// drawn with the platform's dialog font. Exit status 2 for bad usage, 1 when the file cannot be
// read or written.
#include <QGuiApplication>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/checkboxx.h"
#include "controls/xpb.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/png_dump.h"
#include "platform/gdi/units.h"
#include "platform/runtime_error.h"
#include "platform/text/codepage.h"
#include "platform/ui/window.h"

namespace {

constexpr const char* kUsage =
    "usage: controls-preview button --size WxH [--caption TEXT] [--picture FILE]\n"
    "                        [--state raised|focused|hot|hot-focused|pressed|disabled]\n"
    "                        [--container-color RRGGBB] --out FILE\n"
    "       controls-preview checkbox [--caption TEXT] [--checked] [--focused] --out FILE\n";

// Thrown while the arguments are parsed and caught in `main`, which prints the message with the
// usage text and returns 2. Failures during drawing take other paths and return 1.
struct UsageError {
    std::string message;
};

struct Options {
    std::string kind;
    // In pixels. `Parse` lets a button through only with both from 1 to 4000; for a checkbox they
    // stay 0 and are not read.
    int width = 0;
    int height = 0;
    // Kept apart from an empty caption: without `--caption` a checkbox gets no stored Caption at
    // all, while a button gets an empty one.
    std::optional<std::u16string> caption;
    std::string picture;
    std::string state = "raised";
    std::optional<std::int32_t> container_color;
    bool checked = false;
    bool focused = false;
    std::string out;
};

// Accepts the text only when all of it is a number: "12px" stops at the 'p' and gives nullopt, as
// do an empty text and a value too large for int. A leading minus passes, so callers must check
// the range themselves.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Throws UsageError at the first bad argument. What is required is checked after the loop, so
// options may come in any order, and a repeated one overwrites the earlier value.
Options Parse(int argc, char** argv) {
    if (argc < 2) throw UsageError{"missing control kind"};
    Options o;
    o.kind = argv[1];
    if (o.kind != "button" && o.kind != "checkbox")
        throw UsageError{"unknown control kind '" + o.kind + "'"};
    const bool button = o.kind == "button";
    bool have_size = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Advances the loop's own `i`, so the value is not then read as an option. Whatever
        // follows is taken, even a text starting with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--out") {
            o.out = value();
        } else if (arg == "--caption") {
            const std::string utf8 = value();
            auto text = qbx::text::Utf8ToUtf16(utf8);
            if (!text) throw UsageError{"--caption is not valid UTF-8"};
            o.caption = *text;
        } else if (button && arg == "--size") {
            const std::string size = value();
            const auto x = size.find('x');
            // "120x40" splits at index 3 into 120 and 40. "120x40x2" leaves "40x2" for the height,
            // which ParseInt refuses. Without an 'x' both stay empty and the check below reports
            // it.
            const auto w = x == std::string::npos ? std::nullopt : ParseInt(size.substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : ParseInt(size.substr(x + 1));
            if (!w || !h || *w < 1 || *h < 1 || *w > 4000 || *h > 4000)
                throw UsageError{"--size must be WxH with W and H from 1 to 4000"};
            o.width = *w;
            o.height = *h;
            have_size = true;
        } else if (button && arg == "--picture") {
            o.picture = value();
        } else if (button && arg == "--state") {
            o.state = value();
            static const std::vector<std::string> states = {"raised", "focused", "hot",
                                                            "hot-focused", "pressed", "disabled"};
            bool known = false;
            for (const auto& s : states) known |= s == o.state;
            if (!known) throw UsageError{"unknown state '" + o.state + "'"};
        } else if (button && arg == "--container-color") {
            const std::string hex = value();
            unsigned rgb = 0;
            // The length test is needed besides the parse, since "FFF" is valid hex too. A "0x"
            // prefix or a '#' fails because the parse must reach the end.
            auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
            if (hex.size() != 6 || ec != std::errc() || ptr != hex.data() + hex.size())
                throw UsageError{"--container-color must be six hex digits RRGGBB"};
            // FF8000 is taken apart into red 255, green 128 and blue 0.
            o.container_color =
                static_cast<std::int32_t>(RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        } else if (!button && arg == "--checked") {
            o.checked = true;
        } else if (!button && arg == "--focused") {
            o.focused = true;
        } else {
            // An option of the other kind ends here too, such as `--checked` for a button.
            throw UsageError{"unknown option '" + std::string(arg) + "' for " + o.kind};
        }
    }
    if (o.out.empty()) throw UsageError{"--out FILE is required"};
    if (button && !have_size) throw UsageError{"--size WxH is required"};
    return o;
}

// The properties, size and picture are in place before any event is sent, and the surface is saved
// last, so the picture shows the state the events led to. Returns whether the PNG was written.
bool RenderButton(const Options& o) {
    qbx::controls::XpB button;
    if (o.container_color) button.SetAmbientBackColor(*o.container_color);
    // Loaded as a form loads its buttons: a text-only button stores no picture area.
    qbx::ui::PropertyBag stored;
    stored.Set(u"Caption", o.caption.value_or(u""));
    if (o.picture.empty()) {
        stored.Set(u"PictureWidth", 0);
        stored.Set(u"PictureHeight", 0);
    }
    button.NotifyReadProperties(stored);
    // The options count pixels, while the control is sized in twips.
    button.SetSize(o.width * qbx::gdi::kTwipsPerPixel, o.height * qbx::gdi::kTwipsPerPixel);
    if (!o.picture.empty()) button.SetPicture(qbx::gdi::Picture::Load(o.picture));

    // The pointer goes to the middle of the button. Dividing as float keeps the half: a width of
    // 75 gives 37.5.
    const float cx = static_cast<float>(o.width) / 2, cy = static_cast<float>(o.height) / 2;
    // "hot-focused" passes both this test and the next, so focus comes before the pointer.
    // "pressed" gets a move and then the button down, and "raised" matches none.
    if (o.state == "focused" || o.state == "hot-focused") button.NotifyEnterFocus();
    if (o.state == "hot" || o.state == "hot-focused" || o.state == "pressed")
        button.NotifyMouseMove(0, 0, cx, cy);
    if (o.state == "pressed") button.NotifyMouseDown(qbx::ui::kLeftButton, 0, cx, cy);
    if (o.state == "disabled") button.SetEnabled(false);
    const bool saved = qbx::gdi::SavePng(button.surface(), o.out);
    // No button-up follows the press, so the mouse capture is released by hand, and only after the
    // surface has been saved.
    ReleaseCapture();
    return saved;
}

bool RenderCheckBox(const Options& o) {
    qbx::controls::CheckBoxx box;
    qbx::ui::PropertyBag stored;
    if (o.caption) stored.Set(u"Caption", *o.caption);
    box.NotifyReadProperties(stored);
    // One click on the freshly loaded box; a second would toggle it again. Repeating `--checked`
    // only sets the same flag, so it still sends one.
    if (o.checked) box.NotifyClick();
    if (o.focused) box.NotifyEnterFocus();
    return qbx::gdi::SavePng(box.surface(), o.out);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "controls-preview: %s\n%s", e.message.c_str(), kUsage);
        return 2;
    }
    // Real fonts need a Qt application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it does not look for its own options among this tool's. It
    // keeps references to both variables, which must therefore outlive `app`.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QGuiApplication app(qt_argc, qt_argv);
    try {
        // The controls are locals of the two functions, so they are created and destroyed while
        // `app` exists.
        const bool saved =
            options.kind == "button" ? RenderButton(options) : RenderCheckBox(options);
        if (!saved) {
            std::fprintf(stderr, "controls-preview: cannot write %s\n", options.out.c_str());
            return 1;
        }
    } catch (const qbx::RuntimeError& e) {
        std::fprintf(stderr, "controls-preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
