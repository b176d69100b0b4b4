// SPDX-License-Identifier: MIT
// What an install holds, as the install and package tests ask it: the files every install
// has, those only the Debian package has, and the questions about them both tests ask.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Relative to the prefix (or to usr/ in the package).
extern const std::vector<std::string> installedFiles;
// Only the Debian package has these: a plain install under any prefix goes without them.
extern const std::vector<std::string> debianOnlyFiles;
// No install has these: the exercises' reference answers stay in the source.
extern const std::vector<std::string> neverInstalledFiles;

// The installed pages' extension: HTML where the build makes them (TEAPOT_HTML_DOCS), else
// Markdown.
#if TEAPOT_HTML_DOCS
#define TEAPOT_PAGE ".html"
#else
#define TEAPOT_PAGE ".md"
#endif

// The package names in a Depends field, alternatives included, without version constraints.
std::set<std::string> packageNames(const std::string& depends);
// The relative targets of a page's links and pictures (Markdown's "](target)", HTML's href and
// src), without anchors.
std::vector<std::string> relativeLinks(const std::string& page);
// Every relative link of the installed pages (the README, the lesson, the exercises) reaches an
// installed file or folder; returns how many pictures they show, so that pages that lost them
// are noticed too.
std::size_t expectReadmeLinksResolve(const std::filesystem::path& docs);
