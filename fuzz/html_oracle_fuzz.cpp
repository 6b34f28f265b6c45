// libFuzzer target: qbx_html against gumbo. For every page both readers are meant to agree on,
// they find the same mailto links (<a> and <area> in the HTML namespace, <a> in SVG), with the
// same start tags at the same bytes and the same decoded hrefs, and read every byte of text as
// text of the same kind inside the same link; and a page with such a link is one that protect
// reads (MayHoldMailto).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "site/mailto_rule.h"
#include "tests/html/gumbo_oracle.h"

namespace {

void Print(const char* who, const std::vector<qbx::html::oracle::MailtoAnchor>& anchors) {
    std::fprintf(stderr, "%s:\n", who);
    for (const auto& a : anchors) {
        std::fprintf(stderr, "  %zu+%zu %s\n", a.begin, a.length, a.href.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    if (!qbx::html::oracle::Comparable(page)) return 0;
    const auto ours = qbx::html::oracle::OurMailtoAnchors(page);
    const auto gumbo = qbx::html::oracle::GumboMailtoAnchors(page);
    if (ours != gumbo) {
        Print("qbx_html", ours);
        Print("gumbo", gumbo);
        std::abort();
    }
    if (!gumbo.empty() && !glyphveil::MayHoldMailto(page)) {
        Print("a page protect would not read holds", gumbo);
        std::abort();
    }
    if (const auto divergence = qbx::html::oracle::FirstTextDivergence(page)) {
        std::fprintf(stderr, "byte %zu: %s\n", divergence->offset, divergence->what.c_str());
        std::abort();
    }
    return 0;
}
