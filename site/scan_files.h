// check over files: each page read and scanned, the pages spread over threads and told back in
// their order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "site/html_files.h"
#include "site/page_scan.h"

namespace glyphveil {

// What scanning one file gave: its findings, or why it could not be read.
struct FileFindings {
    std::vector<PageFinding> findings;
    std::string error;  // set when the file could not be read
    std::string unreadable;  // set when its bytes were scanned as they are (ScanEncodedPage)
};

// Reads and scans `files` (ScanEncodedPage) on as many threads as the process may use
// processors, the largest first with the bytes in hand bounded (PagesInHandBudget), and gives
// each file's findings to `told` on the calling thread in the files' order, as soon as it and
// those before it are done. A file that carries an error is told with it, unread.
void ScanFiles(const std::vector<HtmlFile>& files, std::string_view fallbackEncoding, bool decoding,
               const std::function<void(const HtmlFile&, const FileFindings&)>& told);

}  // namespace glyphveil
