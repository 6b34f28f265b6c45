#include "site/protect_files.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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
            ProtectPage(page.bytes.view(), options.fallbackEncoding, options.plainAddresses);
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
    // The sizes only choose the order: as the walk saw them.
    std::vector<std::uintmax_t> sizes(files.size(), 0);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].error.empty()) sizes[i] = static_cast<std::uintmax_t>(files[i].listed.st_size);
    }
    const std::vector<std::size_t> order = LargestFirst(sizes);
    std::vector<std::optional<FileOutcome>> outcomes(files.size());
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
            const std::size_t i = order[k];
            FileOutcome outcome = ProtectFile(files[i], options);
            const std::lock_guard<std::mutex> lock(mutex);
            outcomes[i] = std::move(outcome);
            done.notify_all();
        }
    };
    const std::size_t threads = ThreadCount(AllowedProcessors(), files.size());
    std::vector<std::jthread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    std::jthread last(work);

    for (std::size_t i = 0; i < files.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return outcomes[i].has_value(); });
        const FileOutcome outcome = std::move(*outcomes[i]);
        outcomes[i].reset();
        lock.unlock();
        told(files[i], outcome);
    }
}


}  // namespace glyphveil
