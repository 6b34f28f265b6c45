// A small site for the races of protect with another program (the change shim preloaded into
// glyphveil makes the change at its moment): a page in a folder, another page beside that
// folder, and outside the site a folder with a page of the same name and another file, both
// with a link of their own that protect would rewrite.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/glyphveil/run_glyphveil.h"
#include "tests/support/temp_dir.h"

namespace glyphveil_test {

inline const std::string kRacePage =
    "<!DOCTYPE html>\n<p>Write to <a href=\"mailto:ivan@example.ru\">Ivan</a>, at a page.</p>\n";
inline const std::string kOutsidePage =
    "<!DOCTYPE html>\n<p>Secret: <a href=\"mailto:root@example.ru\">root</a></p>\n";

struct RaceSite {
    qbx::testing::TempDir site{"race_site"}, outside{"race_outside"};
    std::filesystem::path page, other, outsidePage, outsideFile;

    RaceSite() {
        page = site.Write("sub/page.html", kRacePage);
        other = site.Write("other.html", kRacePage);
        outsidePage = outside.Write("page.html", kOutsidePage);
        outsideFile = outside.Write("secret.html", kOutsidePage);
    }

    // Runs `glyphveil protect SITE` with the shim making `change` (the link or hard link to the
    // outside file, or for a folder to the outside folder) and failing `fail` ("" for none).
    Outcome Protect(const std::string& change, const std::string& fail = "",
                    const std::vector<std::string>& runAs = {}) const {
        return Run("protect", change, fail, runAs);
    }

    // The same with another command ("check").
    Outcome Run(const std::string& command, const std::string& change, const std::string& fail = "",
                const std::vector<std::string>& runAs = {}) const {
        const bool folder = change.find("folder") != std::string::npos;
        qbx::testing::RunOptions options;
        options.environment = {"LD_PRELOAD=" QBX_CHANGE_SHIM, "GLYPHVEIL_SHIM_PAGE=" + page.string(),
                               "GLYPHVEIL_SHIM_CHANGE=" + change,
                               "GLYPHVEIL_SHIM_OUTSIDE=" + (folder ? outside.path() : outsideFile).string(),
                               "GLYPHVEIL_SHIM_FAIL=" + fail, "ASAN_OPTIONS=verify_asan_link_order=0"};
        std::vector<std::string> args = runAs;
        args.insert(args.end(), {kBinary, command, site.path().string()});
        const std::string program = args.front();
        args.erase(args.begin());
        return qbx::testing::RunProgram(program, args, options);
    }

    // The temporary files left in the site (there should be none).
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(site.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".glyphveil-") != std::string::npos) left.push_back(entry.path().string());
        }
        return left;
    }
};

}  // namespace glyphveil_test
