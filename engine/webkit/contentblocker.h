#pragma once
// Ads and trackers blocked by the engine itself, from the lists Debian keeps
// (contentfilter.h): the lists are compiled once into the cache folder and
// compiled again only when a list file changes, in the background; pages
// load unblocked until the filters are ready. Shared by every view: the
// switch is for all of them, and a site exempted is exempted in every tab.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace webkit {

class ContentBlocker {
public:
    // The compiled filters live in `cache_dir`.
    explicit ContentBlocker(std::string cache_dir);
    ~ContentBlocker();
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // A view to block in, from when the filters are ready; `tell` puts a line
    // in its tab's bottom panel, `blocked` is given the hosts of its page's
    // requests blocked so far. The first view starts the work, at low
    // priority so that its first page goes first.
    void attach(WebKitWebView* view, std::function<void(const std::string&)> tell,
                std::function<void(const std::vector<std::string>&)> blocked);
    void detach(WebKitWebView* view);

    void set_enabled(bool on);
    // Pages of the site the view shows are not blocked, in any view, for the run.
    void exempt(WebKitWebView* view);

private:
    void begin();
    void compile(const std::vector<std::string>& files, const std::string& fingerprint);
    void load(int parts, const std::string& fingerprint, const std::vector<std::string>& files);
    void save(std::vector<std::string> sources, const std::string& fingerprint);
    void ready(std::vector<WebKitUserContentFilter*> filters);
    void tell(const std::string& text);
    // Whether the view's page is blocked, and its content manager so set.
    void apply(WebKitWebView* view);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ContentBlocker* self);
    // The engine tells of no request it blocks. A page's element whose load
    // failed tells of itself (a script of the program's own); when its request never
    // started, the filters took it.
    void count_failures(WebKitWebView* view);
    static void on_request(WebKitWebView* view, WebKitWebResource*, WebKitURIRequest* request, ContentBlocker* self);
    static void on_failed_element(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                  ContentBlocker* self);

    std::string dir_;
    GCancellable* cancellable_;
    WebKitUserContentFilterStore* store_ = nullptr;
    bool started_ = false;
    guint idle_ = 0;  // the start of the work, until it runs
    bool enabled_ = true;
    std::vector<WebKitUserContentFilter*> filters_;
    struct Watched {
        std::function<void(const std::string&)> tell;
        std::function<void(const std::vector<std::string>&)> report;
        bool blocked = false;
        std::set<std::string> requested;  // by the page on show
        std::vector<std::string> blocked_hosts;
    };
    std::map<WebKitWebView*, Watched> views_;
    std::set<std::string> exempt_;
};

}  // namespace webkit
