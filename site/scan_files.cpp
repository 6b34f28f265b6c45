#include "site/scan_files.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "site/work_order.h"

namespace glyphveil {

void ScanFiles(const std::vector<HtmlFile>& files, std::string_view fallbackEncoding, bool decoding,
               const std::function<void(const HtmlFile&, const FileFindings&)>& told) {
    // The sizes, as the walk saw them, only choose the order and the room a page takes.
    std::vector<std::uintmax_t> costs(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].error.empty()) {
            costs[i] = PageCost(static_cast<std::uintmax_t>(files[i].listed.st_size));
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
