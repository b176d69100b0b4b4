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

// The package names in a Depends field, alternatives included, without version constraints.
std::set<std::string> packageNames(const std::string& depends);
// The relative targets of a Markdown text's links and pictures ("](target)"), without anchors.
std::vector<std::string> relativeLinks(const std::string& markdown);
// Every relative link of the installed pages (the README, the lesson, the exercises) reaches an
// installed file or folder; returns how many pictures they show, so that pages that lost them
// are noticed too.
std::size_t expectReadmeLinksResolve(const std::filesystem::path& docs);
