#pragma once
// Ad and tracker lists (the Adblock Plus filter syntax of EasyList and
// EasyPrivacy) made into the rules of the engine's content blocker (its JSON
// of triggers and actions). A filter the rules cannot say faithfully is left
// out: the rules never block more than the lists do.
#include <cstddef>
#include <string>
#include <vector>

namespace contentfilter {

// Rules in one compiled filter, below the engine's own limit (150 000) with
// room to spare, so that each compiles in a few seconds.
constexpr std::size_t max_rules_per_filter = 50000;

struct Rules {
    // Rules that block a request or hide elements, each a JSON object.
    std::vector<std::string> blocks;
    // Exceptions ("ignore-previous-rules"): they act only on the rules
    // before them in the same filter, so every filter ends with all of them.
    std::vector<std::string> exceptions;
    std::size_t left_out = 0;  // filters of the lists that became no rule
};

// The rules of the lists' texts, each list a whole file.
Rules convert(const std::vector<std::string>& lists);

// The rules as the JSON sources of filters to compile, each with at most
// max_rules rules (the exceptions in every one).
std::vector<std::string> filters(const Rules& rules, std::size_t max_rules = max_rules_per_filter);

}  // namespace contentfilter

namespace contentfilter {

// The lists' files in the first of the data folders that holds any: the
// folder where Debian's webext-ublock-origin-firefox puts EasyList and
// EasyPrivacy, under /usr/share. Empty when none has them.
std::vector<std::string> list_files(const std::vector<std::string>& data_dirs);

// What the lists' files are (name, inode, size, time of change) and which rules
// this converter makes of them: a filter compiled from them is compiled
// again when it changes.
std::string fingerprint(const std::vector<std::string>& files);

// For the tab's bottom panel, once, when no lists are found.
extern const char* const no_lists_notice;

}  // namespace contentfilter
