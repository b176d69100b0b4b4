// SPDX-License-Identifier: MIT
// What an install holds, as the install and package tests ask it: the files every install
// has, those only the Debian package has, and the questions about them both tests ask.
#include "installed_files.h"

#include <sstream>

#include <gtest/gtest.h>

#include "process.h"

namespace fs = std::filesystem;

// The documents' pages, installed as HTML or as Markdown.
const std::string page = TEAPOT_PAGE;

// The entries that end in `page` are joined when the program starts, so `page` has to stay defined
// above this list: within one source file, such objects are initialised from top to bottom.
const std::vector<std::string> installedFiles = {
    "bin/teapot-stencil",
    "share/man/man1/teapot-stencil.1.gz",
    "share/applications/org.teapot_stencil.teapot_stencil.desktop",
    "share/metainfo/org.teapot_stencil.teapot_stencil.metainfo.xml",
    "share/icons/hicolor/16x16/apps/teapot-stencil.png",
    "share/icons/hicolor/24x24/apps/teapot-stencil.png",
    "share/icons/hicolor/32x32/apps/teapot-stencil.png",
    "share/icons/hicolor/48x48/apps/teapot-stencil.png",
    "share/icons/hicolor/64x64/apps/teapot-stencil.png",
    "share/icons/hicolor/128x128/apps/teapot-stencil.png",
    "share/icons/hicolor/256x256/apps/teapot-stencil.png",
    "share/doc/teapot-stencil/README" + page,
    "share/doc/teapot-stencil/CHANGELOG.md",
    "share/doc/teapot-stencil/docs/performance" + page,
    "share/doc/teapot-stencil/docs/stencil" + page,
    "share/doc/teapot-stencil/docs/images/fragment-tests.svg",
    "share/doc/teapot-stencil/docs/images/stage-3-depth-after-mark.png",
    "share/doc/teapot-stencil/examples/src/render/frame.cpp",
    "share/doc/teapot-stencil/docs/exercises" + page,
    "share/doc/teapot-stencil/docs/exercises/images/exercise-7.png",
    "share/doc/teapot-stencil/examples/src/app/toolkit.cpp",
    "share/doc/teapot-stencil/docs/frame/index.html",
    "share/doc/teapot-stencil/docs/frame/frames.html",
    "share/doc/teapot-stencil/docs/frame/page.js",
    "share/doc/teapot-stencil/docs/frame/page.css",
    "share/doc/teapot-stencil/docs/frame/frame-data.js",
};

// This names a folder, not a file; the tests ask only whether the path exists, so either kind
// would fail them.
const std::vector<std::string> neverInstalledFiles = {
    "share/doc/teapot-stencil/docs/exercises/answers",
};

const std::vector<std::string> debianOnlyFiles = {
    "share/doc/teapot-stencil/changelog.gz",
    "share/doc/teapot-stencil/copyright",
};

// Reads the field one character at a time, gathering a name until a separator ends it: "libc6 (>=
// 2.34), libgl1 | libglx0" gives libc6, libgl1 and libglx0. The set drops repeats.
std::set<std::string> packageNames(const std::string& depends)
{
    std::set<std::string> names;
    std::string name;
    bool inVersion = false;
    // The added comma ends the last name, which would otherwise be lost when no separator follows
    // it.
    for (const char c : depends + ",") {
        if (c == '(') {
            inVersion = true;
        } else if (c == ')') {
            inVersion = false;
        } else if (!inVersion && (c == ',' || c == '|' || c == ' ' || c == '\n')) {
            // Separators come in runs, as in ", " or " | ", and each one after the first finds no
            // name gathered.
            if (!name.empty()) {
                names.insert(name);
            }
            name.clear();
        } else if (!inVersion) {
            name += c;
        }
    }
    return names;
}

std::vector<std::string> relativeLinks(const std::string& page)
{
    // Markdown's ](target) and HTML's href="target" and src="target", without their anchors.
    std::vector<std::string> targets;
    // One pass over the page for each opening, so the targets come grouped by kind rather than in
    // page order, and repeats are kept.
    for (const std::string opens : {"](", "href=\"", "src=\""}) {
        const char closes = opens == "](" ? ')' : '"';
        for (std::size_t at = page.find(opens); at != std::string::npos; at = page.find(opens, at + 1)) {
            const std::size_t from = at + opens.size();
            // Whichever comes first ends the target: "](docs/stencil.md#top)" gives
            // docs/stencil.md, while "](#top)" gives an empty one, dropped below.
            const std::size_t to = page.find_first_of(std::string(1, closes) + "#", from);
            const std::string target = page.substr(from, to == std::string::npos ? std::string::npos : to - from);
            if (!target.empty() && target.find("://") == std::string::npos && target.rfind("mailto:", 0) != 0) {
                targets.push_back(target);
            }
        }
    }
    return targets;
}

std::size_t expectReadmeLinksResolve(const fs::path& docs)
{
    std::size_t pictures = 0;
    for (const char* page : {"README" TEAPOT_PAGE, "docs/stencil" TEAPOT_PAGE, "docs/exercises" TEAPOT_PAGE,
                             "docs/frame/index.html", "docs/frame/frames.html"}) {
        // A relative link counts from the folder of the page that holds it, so those of
        // docs/frame/index.html are looked up in docs/frame.
        const fs::path folder = (docs / page).parent_path();
        for (const std::string& target : relativeLinks(readFile((docs / page).string()))) {
            // A missing target fails the test without ending the loop, so one run reports every
            // broken link.
            EXPECT_TRUE(fs::exists(folder / target))
                << "the installed " << page << " links to " << target << ", which is not installed beside it";
            const std::string extension = fs::path(target).extension().string();
            // Counts by the target's extension, whether or not the file exists and again for each
            // repeat; the callers expect at least 20.
            pictures += extension == ".png" || extension == ".svg" ? 1 : 0;
        }
    }
    return pictures;
}
