#include "site/scan_files.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "site/work_order.h"

namespace glyphveil {

void ScanFiles(const std::vector<HtmlFile>& files, std::string_view fallbackEncoding, bool decoding,
               const std::function<void(const HtmlFile&, const FileFindings&)>& told) {
    // The sizes, as the walk saw them, choose the order and the room a page takes: check holds
    // a page's bytes, and for a page in another encoding than UTF-8 its decoded text beside them,
    // so a page counts one and a half times its size (most pages are UTF-8; a tree of large pages
    // in other encodings takes up to a third more than the budget), and never writes one.
    std::vector<std::uintmax_t> costs(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].error.empty()) {
            const auto size = static_cast<std::uintmax_t>(files[i].listed.st_size);
            costs[i] = size + size / 2 + 64 * 1024;
        }
    }
    std::vector<std::optional<FileFindings>> results(files.size());
    auto scan = [&](std::size_t i) {
        FileFindings result;
        if (!files[i].error.empty()) {
            result.error = files[i].error;
        } else {
            try {
                const ReadPage page = ReadPageFile(files[i]);
                result.findings = ScanEncodedPage(page.bytes.view(), fallbackEncoding, decoding, &result.unreadable);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
        }
        results[i] = std::move(result);
    };
    RunJobs(costs, PagesInHandBudget(), 1, scan, [&](std::size_t i) {
        told(files[i], *results[i]);
        results[i].reset();
    });
}

}  // namespace glyphveil
