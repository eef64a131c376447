#include "engine/contentfilter.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace contentfilter {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::string trimmed(const std::string& line)
{
    const auto begin = line.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string array(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (const std::string& item : items)
        out += (out.size() > 1 ? "," : "") + quoted(item);
    return out + "]";
}

// A host name as the engine compares them: letters, digits, dots and
// hyphens; wildcards ("example.*") and names not yet in punycode it cannot.
bool plain_host(const std::string& host)
{
    return !host.empty() && host.front() != '.' && host.back() != '.' &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
           });
}

bool within(const std::string& host, const std::string& domain)
{
    return host == domain ||
           (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
            host[host.size() - domain.size() - 1] == '.');
}

// The domains a filter is limited to, and those it is not to act on.
struct Domains {
    std::vector<std::string> only, except;
    bool valid = true;
};

Domains domains_of(const std::vector<std::string>& names)
{
    Domains domains;
    for (std::string name : names) {
        name = lower(trimmed(name));
        if (name.empty())
            continue;
        const bool negated = name.front() == '~';
        if (negated)
            name.erase(0, 1);
        if (!plain_host(name)) {
            domains.valid = false;
            continue;
        }
        (negated ? domains.except : domains.only).push_back(name);
    }
    return domains;
}

// The engine takes a domain with "*" in front for it and its subdomains,
// which is what a domain in the lists means.
std::vector<std::string> with_subdomains(const std::vector<std::string>& domains)
{
    std::vector<std::string> out;
    for (const std::string& d : domains)
        out.push_back("*" + d);
    return out;
}

// The engine's regular expressions know no alternatives: a separator ("^")
// is one character that is not part of a name. At the very end the lists
// also let it match the address's end, which is left unmatched: a filter
// then blocks less, never more. After a host there is always one (the
// engine's addresses have a path).
constexpr const char* separator = "[^A-Za-z0-9_.%-]";
constexpr const char* host_start = "^[a-z][a-z0-9.+-]*://([^/:]*\\.)?";

std::optional<std::string> pattern_regex(std::string pattern)
{
    if (!ascii(pattern))
        return std::nullopt;
    std::string regex;
    if (pattern.rfind("||", 0) == 0) {
        regex = host_start;
        pattern.erase(0, 2);
    } else if (pattern.rfind('|', 0) == 0) {
        regex = "^";
        pattern.erase(0, 1);
    } else {
        while (!pattern.empty() && pattern.front() == '*')
            pattern.erase(0, 1);
    }
    bool at_end = false;
    if (!pattern.empty() && pattern.back() == '|') {
        at_end = true;
        pattern.pop_back();
    } else {
        while (!pattern.empty() && pattern.back() == '*')
            pattern.pop_back();
    }
    for (char c : pattern) {
        if (c == '*')
            regex += ".*";
        else if (c == '^')
            regex += separator;
        else if (std::string(".$+?{}()[]\\|").find(c) != std::string::npos)
            regex += std::string("\\") + c;
        else
            regex += c;
    }
    if (at_end)
        regex += '$';
    return regex.empty() ? ".*" : regex;
}

// The request kinds of the lists and the engine's names for them.
const std::map<std::string, std::string>& type_names()
{
    static const std::map<std::string, std::string> names = {
        {"script", "script"},       {"image", "image"},          {"stylesheet", "style-sheet"},
        {"css", "style-sheet"},     {"font", "font"},            {"media", "media"},
        {"xmlhttprequest", "fetch"}, {"xhr", "fetch"},           {"websocket", "websocket"},
        {"ping", "ping"},           {"beacon", "ping"},          {"subdocument", "child-document"},
        {"frame", "child-document"}, {"popup", "popup"},         {"other", "other"},
    };
    return names;
}

// Options that make an exception about something else than blocking (a
// rewritten header, a redirect): such an exception lets no request through.
const std::set<std::string>& not_about_blocking()
{
    static const std::set<std::string> names = {"csp",     "removeparam", "queryprune", "redirect", "redirect-rule",
                                                "rewrite", "header",      "permissions", "replace",  "uritransform",
                                                "urlskip", "cname",       "stealth",     "content",  "jsinject"};
    return names;
}

// What an exception's options ask for beyond the request itself.
enum class Scope { request, page, page_hiding };

struct Network {
    std::string regex;
    bool case_sensitive = false;
    std::vector<std::string> types;  // empty: all
    std::string load;                // "", "first-party" or "third-party"
    Domains domains;
    Scope scope = Scope::request;
};

std::string network_rule(const Network& filter, bool exception)
{
    std::string trigger;
    if (filter.scope == Scope::request)
        trigger = "\"url-filter\":" + quoted(filter.regex);
    else if (!filter.domains.only.empty() || filter.regex == ".*")
        trigger = "\"url-filter\":\".*\"";
    else
        trigger = "\"url-filter\":\".*\",\"if-top-url\":" + array({filter.regex});
    // Hiding is set as the page's own document loads: the exception undoes
    // it there, and leaves the blocks of the page's frames as they are.
    if (filter.scope == Scope::page_hiding)
        trigger += ",\"resource-type\":[\"top-document\"]";
    if (filter.case_sensitive)
        trigger += ",\"url-filter-is-case-sensitive\":true";
    if (!filter.types.empty())
        trigger += ",\"resource-type\":" + array(filter.types);
    if (!filter.load.empty())
        trigger += ",\"load-type\":" + array({filter.load});
    if (!filter.domains.only.empty())
        trigger += ",\"if-domain\":" + array(with_subdomains(filter.domains.only));
    else if (!filter.domains.except.empty())
        trigger += ",\"unless-domain\":" + array(with_subdomains(filter.domains.except));
    return std::string("{\"trigger\":{") + trigger + "},\"action\":{\"type\":\"" +
           (exception ? "ignore-previous-rules" : "block") + "\"}}";
}

// The options of a network filter; for an exception, those it cannot say
// make it wider (it lets more through), for a block they leave it out.
std::optional<Network> network_filter(const std::string& pattern, const std::string& options, bool exception)
{
    Network filter;
    std::set<std::string> types, not_types;
    for (const std::string& raw : split(options, ',')) {
        std::string option = lower(trimmed(raw));
        if (option.empty())
            continue;
        const bool negated = option.front() == '~';
        const std::string name = negated ? option.substr(1) : option;
        const auto value_at = name.find('=');
        const std::string key = name.substr(0, value_at);
        if (const auto type = type_names().find(key); type != type_names().end() && value_at == std::string::npos) {
            (negated ? not_types : types).insert(type->second);
        } else if (key == "third-party" || key == "3p" || key == "first-party" || key == "1p") {
            const bool third = (key == "third-party" || key == "3p") != negated;
            filter.load = third ? "third-party" : "first-party";
        } else if ((key == "domain" || key == "from") && value_at != std::string::npos && !negated) {
            // Domains the engine cannot name leave the filter out; an
            // exception for some domains but not their subdomains is kept
            // for the whole domains (it then lets more through).
            filter.domains = domains_of(split(name.substr(value_at + 1), '|'));
            const bool mixed = !filter.domains.only.empty() && !filter.domains.except.empty();
            if (!filter.domains.valid || (mixed && !exception))
                return std::nullopt;
            if (mixed)
                filter.domains.except.clear();
        } else if (key == "match-case" && !negated) {
            filter.case_sensitive = true;
        } else if (key == "important" || key == "all") {
        } else if (exception && (key == "document" || key == "doc" || key == "genericblock")) {
            filter.scope = Scope::page;
        } else if (exception && (key == "elemhide" || key == "ehide" || key == "generichide" || key == "ghide" ||
                                 key == "specifichide" || key == "shide")) {
            if (filter.scope == Scope::request)
                filter.scope = Scope::page_hiding;
        } else if (exception && not_about_blocking().count(key) == 0) {
        } else {
            return std::nullopt;
        }
    }
    if (!types.empty() && !not_types.empty())
        return std::nullopt;
    if (!not_types.empty()) {
        for (const auto& [name, type] : type_names())
            if (not_types.count(type) == 0 && type != "popup")  // a pop-up is blocked only by name
                types.insert(type);
    }
    filter.types.assign(types.begin(), types.end());
    if (filter.scope != Scope::request) {
        // A page's exception is for the pages it names: those of its domains
        // (the engine's domains are the page's), else those at its address
        // (the engine takes one or the other), whatever asked for them.
        filter.types.clear();
        filter.load.clear();
        if (!filter.domains.only.empty() || pattern_regex(pattern) != ".*")
            filter.domains.except.clear();
    }
    const auto regex = pattern_regex(pattern);
    if (!regex)
        return std::nullopt;
    filter.regex = *regex;
    return filter;
}

// Selectors that are operators of one blocker or another, not CSS: the
// engine would refuse the rule, with every selector batched with it.
bool css_selector(const std::string& selector)
{
    static const char* const operators[] = {
        ":-abp-", ":has-text(", ":xpath(", ":matches-css", ":style(", ":remove(", ":upward(", ":watch-attr(",
        ":min-text-length(", ":others(", ":if(", ":if-not(", ":nth-ancestor(", ":matches-path(",
        ":matches-attr(", ":matches-media(", ":remove-attr(", ":remove-class(", ":matches-prop(", ":shadow(",
        ":contains(", ":properties("};
    if (selector.empty() || selector.rfind("+js(", 0) == 0 || selector.front() == '^' ||
        selector.find_first_of("{}") != std::string::npos)
        return false;
    return std::none_of(std::begin(operators), std::end(operators),
                        [&](const char* op) { return selector.find(op) != std::string::npos; });
}

struct Hiding {
    std::string selector;
    Domains domains;
};

// Where a selector is not to be hidden: everywhere, or on these domains.
struct Unhidden {
    bool everywhere = false;
    std::set<std::string> domains;
};

class Converter {
public:
    void add_list(const std::string& text)
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            lines_.push_back(trimmed(line));
    }

    Rules take()
    {
        for (const std::string& line : lines_)
            if (!line.empty() && line.front() != '!' && line.front() != '[')
                gather_badfilter(line);
        for (const std::string& line : lines_)
            if (!line.empty() && line.front() != '!' && line.front() != '[' && badfilters_.count(line) == 0)
                add(line);
        hide_elements();
        return std::move(rules_);
    }

private:
    // A filter with "badfilter" in its options takes away the same filter
    // without it.
    void gather_badfilter(const std::string& line)
    {
        const auto dollar = line.rfind('$');
        if (dollar == std::string::npos || line.find("badfilter", dollar) == std::string::npos)
            return;
        std::string kept;
        for (const std::string& option : split(line.substr(dollar + 1), ','))
            if (lower(option) != "badfilter")
                kept += (kept.empty() ? "" : ",") + option;
        badfilters_.insert(line);
        badfilters_.insert(line.substr(0, dollar) + (kept.empty() ? "" : "$" + kept));
    }

    void add(const std::string& line)
    {
        static const char* const others[] = {"#?#", "#@?#", "#$#", "#@$#", "#%#", "#@%#", "$$", "$@$"};
        for (const char* marker : others)
            if (line.find(marker) != std::string::npos)
                return left_out();
        if (const auto at = line.find("#@#"); at != std::string::npos)
            return unhide(line.substr(0, at), line.substr(at + 3));
        if (const auto at = line.find("##"); at != std::string::npos)
            return hide(line.substr(0, at), line.substr(at + 2));
        add_network(line);
    }

    void left_out() { ++rules_.left_out; }

    void add_network(const std::string& line)
    {
        const bool exception = line.rfind("@@", 0) == 0;
        const std::string filter = exception ? line.substr(2) : line;
        std::string pattern = filter, options;
        const auto dollar = filter.rfind('$');
        // Options follow the last "$", named by a word (a "$" in a regular
        // expression is followed by its closing slash).
        const auto named = [&](std::size_t at) {
            const char c = at < filter.size() ? filter[at] : '\0';
            return c == '~' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        };
        if (dollar != std::string::npos && named(dollar + 1)) {
            pattern = filter.substr(0, dollar);
            options = filter.substr(dollar + 1);
        }
        // A regular expression of the lists' own: the engine's are a subset.
        if (pattern.size() > 1 && pattern.front() == '/' && pattern.back() == '/')
            return left_out();
        const auto converted = network_filter(pattern, options, exception);
        if (!converted)
            return left_out();
        keep(exception ? rules_.exceptions : rules_.blocks, network_rule(*converted, exception));
    }

    void keep(std::vector<std::string>& rules, std::string rule)
    {
        if (seen_.insert(rule).second)
            rules.push_back(std::move(rule));
    }

    void hide(const std::string& domains, const std::string& selector)
    {
        Hiding hiding{trimmed(selector), domains_of(split(domains, ','))};
        const bool mixed = !hiding.domains.only.empty() && !hiding.domains.except.empty();
        if (!hiding.domains.valid || mixed || !css_selector(hiding.selector))
            return left_out();
        hidings_.push_back(std::move(hiding));
    }

    // An exception for a selector: where it names domains, only those (a
    // "~domain" in it would narrow it, and is passed over: the exception
    // then lets more be seen, never less).
    void unhide(const std::string& domains, const std::string& selector)
    {
        Unhidden& unhidden = unhidden_[trimmed(selector)];
        const Domains names = domains_of(split(domains, ','));
        if (names.only.empty())
            unhidden.everywhere = true;
        unhidden.domains.insert(names.only.begin(), names.only.end());
    }

    // A hiding on domains loses those an exception covers; one on a domain
    // with an exception for a part of it cannot be said, and goes.
    bool apply_exception(Hiding& hiding)
    {
        const auto found = unhidden_.find(hiding.selector);
        if (found == unhidden_.end())
            return true;
        const Unhidden& unhidden = found->second;
        if (unhidden.everywhere)
            return false;
        if (hiding.domains.only.empty()) {
            hiding.domains.except.insert(hiding.domains.except.end(), unhidden.domains.begin(), unhidden.domains.end());
            return true;
        }
        std::vector<std::string> kept;
        for (const std::string& domain : hiding.domains.only) {
            const bool touched = std::any_of(unhidden.domains.begin(), unhidden.domains.end(), [&](const auto& e) {
                return within(domain, e) || within(e, domain);
            });
            if (!touched)
                kept.push_back(domain);
        }
        hiding.domains.only = kept;
        return !kept.empty();
    }

    // Selectors for the same domains go into one rule, a few at a time: an
    // invalid selector makes the engine pass over its whole rule.
    void hide_elements()
    {
        constexpr std::size_t per_rule = 32;
        std::map<std::pair<std::vector<std::string>, std::vector<std::string>>, std::vector<std::string>> groups;
        std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> order;
        for (Hiding& hiding : hidings_) {
            if (!apply_exception(hiding))
                continue;
            std::sort(hiding.domains.only.begin(), hiding.domains.only.end());
            std::sort(hiding.domains.except.begin(), hiding.domains.except.end());
            auto key = std::make_pair(hiding.domains.only, hiding.domains.except);
            auto& selectors = groups[key];
            if (selectors.empty())
                order.push_back(key);
            if (std::find(selectors.begin(), selectors.end(), hiding.selector) == selectors.end())
                selectors.push_back(hiding.selector);
        }
        for (const auto& key : order) {
            const auto& selectors = groups[key];
            for (std::size_t i = 0; i < selectors.size(); i += per_rule) {
                std::string list;
                for (std::size_t j = i; j < std::min(selectors.size(), i + per_rule); ++j)
                    list += (list.empty() ? "" : ", ") + selectors[j];
                std::string trigger = "\"url-filter\":\".*\"";
                if (!key.first.empty())
                    trigger += ",\"if-domain\":" + array(with_subdomains(key.first));
                else if (!key.second.empty())
                    trigger += ",\"unless-domain\":" + array(with_subdomains(key.second));
                keep(rules_.blocks, "{\"trigger\":{" + trigger +
                                        "},\"action\":{\"type\":\"css-display-none\",\"selector\":" + quoted(list) +
                                        "}}");
            }
        }
    }

    std::vector<std::string> lines_;
    std::set<std::string> badfilters_;
    std::vector<Hiding> hidings_;
    std::map<std::string, Unhidden> unhidden_;
    std::set<std::string> seen_;
    Rules rules_;
};

}  // namespace

Rules convert(const std::vector<std::string>& lists)
{
    Converter converter;
    for (const std::string& list : lists)
        converter.add_list(list);
    return converter.take();
}

std::vector<std::string> filters(const Rules& rules, std::size_t max_rules)
{
    const std::size_t room =
        max_rules > rules.exceptions.size() + 1 ? max_rules - rules.exceptions.size() : std::size_t{1};
    std::vector<std::string> sources;
    for (std::size_t i = 0; i < rules.blocks.size(); i += room) {
        std::string source = "[";
        for (std::size_t j = i; j < std::min(rules.blocks.size(), i + room); ++j)
            source += (source.size() > 1 ? ",\n" : "") + rules.blocks[j];
        for (const std::string& exception : rules.exceptions)
            source += ",\n" + exception;
        sources.push_back(source + "]");
    }
    return sources;
}

}  // namespace contentfilter
