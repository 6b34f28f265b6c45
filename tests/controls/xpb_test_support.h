// Shared helpers of the push-button tests: a site that records what the button shows and raises.
#pragma once

#include <string>
#include <vector>

#include "controls/xpb.h"
#include "platform/gdi/surface.h"
#include "platform/ui/window.h"

namespace qbx::controls::testing {

// What a face looks like, read from its pixels.
enum class Face { Raised, Pressed, Disabled, Blank };

// Tells the face kind from the middle column: a raised face darkens downward, a pressed one
// lightens downward, a disabled one is flat.
inline Face FaceOf(const gdi::Surface& s) {
    if (s.width() < 10 || s.height() < 10) return Face::Blank;
    const int x = s.width() / 2;
    const COLORREF top = s.Pixel(x, 1);
    const COLORREF bottom = s.Pixel(x, s.height() - 2);
    if (top == bottom) return top == RGB(255, 255, 255) ? Face::Blank : Face::Disabled;
    return GetRValue(top) > GetRValue(bottom) ? Face::Raised : Face::Pressed;
}

struct Shown {
    bool pressed;
    bool hot;
    bool focus;
    Face face;
    COLORREF band_pixel;  // (1, H / 2): the band's colour when one is drawn
};

class RecordingSite : public ui::WindowSite {
public:
    explicit RecordingSite(XpB& button) : button_(button) {
        button_.window().SetSite(this);
        button_.Connect(u"Click", [this] { log.push_back("click"); });
    }
    ~RecordingSite() override { button_.window().SetSite(nullptr); }

    void ImageChanged() override {
        log.push_back("paint");
        const gdi::Surface& s = button_.surface();
        shown.push_back({button_.IsPressed(), button_.IsHot(), button_.HasFocus(), FaceOf(s),
                         s.Pixel(1, s.height() / 2)});
    }
    void CaptureChanged(bool held) override { log.push_back(held ? "capture" : "release"); }
    void EnabledChanged(bool) override {}
    void SizeChanged() override {}

    int Clicks() const {
        int n = 0;
        for (const auto& e : log) n += e == "click";
        return n;
    }
    int Paints() const {
        int n = 0;
        for (const auto& e : log) n += e == "paint";
        return n;
    }
    void Clear() {
        log.clear();
        shown.clear();
    }

    std::vector<std::string> log;
    std::vector<Shown> shown;

private:
    XpB& button_;
};

}  // namespace qbx::controls::testing
