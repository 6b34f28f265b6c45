#include "site/protect_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <set>

#include "site/html_protect.h"
#include "site/work_order.h"

namespace glyphveil {

FileOutcome ProtectFile(const HtmlFile& file, const ProtectOptions& options) {
    FileOutcome outcome;
    auto fail = [&](std::string_view message) {
        outcome.ok = false;
        outcome.error = message;
        return outcome;
    };
    if (!file.error.empty()) return fail(file.error);
    try {
        const ReadPage page = ReadPageFile(file);
        const ProtectedHtml result =
            ProtectPageIfChanged(page.bytes.view(), options.fallbackEncoding, options.plainAddresses);
        if (!result.Changed()) return outcome;
        ReplacePage(file, page, result.html);
        outcome.links = result.links;
        outcome.addresses = result.addresses;
    } catch (const HtmlRefusal& refusal) {
        return fail(refusal.message + "; left as it is");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return outcome;
}

void ProtectFiles(std::vector<HtmlFile> files, const ProtectOptions& options,
                  const std::function<void(const HtmlFile&, const FileOutcome&)>& told) {
    // A page reached by two names (a link inside the tree and the page itself) is done once,
    // under its first name: two rewrites at once would each find the other's.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::erase_if(files, [&](const HtmlFile& file) {
        return file.error.empty() && !seen.emplace(file.listed.st_dev, file.listed.st_ino).second;
    });
    // The sizes, as the walk saw them, choose the order and the room a page takes.
    std::vector<std::uintmax_t> costs(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].error.empty()) costs[i] = PageCost(static_cast<std::uintmax_t>(files[i].listed.st_size));
    }
    std::vector<std::optional<FileOutcome>> outcomes(files.size());
    // Two threads a processor: a thread waits on the disk while its new page is synced, and
    // the others keep the processor busy meanwhile (and sync alongside it, which the file system
    // does in one go). The budget, not the threads, bounds the memory.
    constexpr std::size_t kThreadsPerProcessor = 2;
    RunJobs(
        costs, PagesInHandBudget(), kThreadsPerProcessor,
        [&](std::size_t i) { outcomes[i] = ProtectFile(files[i], options); },
        [&](std::size_t i) {
            told(files[i], *outcomes[i]);
            outcomes[i].reset();
        });
}

}  // namespace glyphveil
