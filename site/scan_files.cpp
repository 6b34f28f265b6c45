#include "site/scan_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <optional>

#include "site/work_order.h"

namespace glyphveil {

void ScanFiles(const std::vector<HtmlFile>& files, std::string_view fallbackEncoding, bool decoding,
               const std::function<void(const HtmlFile&, const FileFindings&)>& told) {
    // The sizes only choose the order and the room a page takes: a file that cannot be looked at
    // now fails when it is read.
    std::vector<std::uintmax_t> costs(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info {};
        if (files[i].error.empty() && ::stat(files[i].target.c_str(), &info) == 0) {
            costs[i] = PageCost(static_cast<std::uintmax_t>(info.st_size));
        }
    }
    std::vector<std::optional<FileFindings>> results(files.size());
    auto scan = [&](std::size_t i) {
        FileFindings result;
        if (!files[i].error.empty()) {
            result.error = files[i].error;
        } else {
            try {
                const ReadPage page = ReadPageFile(files[i].target);
                result.findings = ScanEncodedPage(page.bytes.view(), fallbackEncoding, decoding);
            } catch (const std::exception& e) {
                result.error = e.what();
            }
        }
        results[i] = std::move(result);
    };
    RunJobs(costs, PagesInHandBudget(), scan, [&](std::size_t i) {
        told(files[i], *results[i]);
        results[i].reset();
    });
}

}  // namespace glyphveil
