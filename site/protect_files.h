// protect over files: each page read, protected and, when it changed and may be written,
// replaced atomically; the pages spread over threads and told back in their order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "site/html_files.h"

namespace glyphveil {

struct ProtectOptions {
    bool plainAddresses = false;         // protect addresses in text too
    std::string fallbackEncoding = "UTF-8";  // for pages that declare none
};

// What protecting one file gave.
struct FileOutcome {
    bool ok = true;
    std::string error;  // why the file was left as it was, when not ok
    int links = 0;      // changed links and addresses, when the file was rewritten
    int addresses = 0;
};

FileOutcome ProtectFile(const HtmlFile& file, const ProtectOptions& options);

// Protects `files` on two threads for each processor the process may use (one reads pages while
// another waits for its new page to be synced), the largest first with the memory of the pages
// in hand bounded (PagesInHandBudget), and gives each outcome to `told` on the calling
// thread, in the files' order, as soon as it and those before it are done. A page reached by two
// names is done once, under its first name.
void ProtectFiles(std::vector<HtmlFile> files, const ProtectOptions& options,
                  const std::function<void(const HtmlFile&, const FileOutcome&)>& told);

}  // namespace glyphveil
