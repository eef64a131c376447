#pragma once
// Saved logins in the tab's pages: a password a page sends is offered for
// saving (the tab asks), and a saved login is filled into a later page
// of the same site, when the user acts on its login form. What the pages do
// is seen and done by a script of the program's own in a script world pages
// cannot reach, in the main frame only; the site is always the engine's, of the page it committed, never
// what a page says.
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/webview.h"
#include "platform/secretstore.h"

namespace webkit {

class TabView;

class Logins {
public:
    explicit Logins(TabView& tab);
    ~Logins();
    Logins(const Logins&) = delete;
    Logins& operator=(const Logins&) = delete;

    // Each view has a content manager of its own, which tells whose page
    // sent a message.
    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);
    // The view's load went on (the tab tells each of its parts in turn).
    void load_changed(WebKitWebView* view, WebKitLoadEvent event);

    // The tab's last form with a password waits for the user before it goes
    // to an HTTP address: its login is offered only once the form has gone,
    // never when the user keeps it back.
    void form_held();
    void form_answered(bool sent);

    // A saved login was deleted: the pages that were given one drop it and
    // ask for their site's login again.
    void saved_changed();

    // The address as the history keeps it: without its query when that
    // carries a password a form of the tab's pages sent (a form sent with
    // GET puts its fields there).
    std::string history_address(const std::string& uri) const;

private:
    // The page a view committed: its login site and its origin as its
    // scripts see it (location.origin).
    struct Page {
        std::string site;
        std::string origin;
    };
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                               Logins* self);
    void arm(WebKitWebView* view, const Page& page, JSCContext* message_context, WebKitScriptMessageReply* reply);
    void note_sent(const std::string& password);
    void offer(const Page& page, const SecretStore::Login& sent, unsigned submission);
    void present(const WebView::Question& offer, unsigned submission);
    // Once a run, in the tab's bottom panel, when no secret store answers.
    void tell_if_unreachable(const SecretStore::Saved& saved);
    void release_watches(WebKitWebView* view);

    TabView& tab_;
    WebKitUserScript* script_;
    std::map<WebKitUserContentManager*, WebKitWebView*> views_;
    std::map<WebKitWebView*, Page> pages_;
    // The logins sent so far, counted; the one whose form waits for the
    // user, and the last one kept back (0 for none); and the offer of the
    // one that waits, made once it goes.
    unsigned submissions_ = 0;
    unsigned held_ = 0;
    unsigned kept_ = 0;
    std::optional<WebView::Question> waiting_;
    // The last login offered at once (not waiting), its question and offer.
    unsigned offered_ = 0;
    unsigned offered_question_ = 0;
    std::optional<WebView::Question> offered_offer_;
    // The watch of each page given a login: its answer tells the page that
    // the saved logins have changed.
    std::map<WebKitWebView*, std::vector<WebKitScriptMessageReply*>> watches_;
    // How many times the saved logins were changed.
    unsigned saved_changes_ = 0;
    // The last passwords the tab's pages sent.
    std::deque<std::string> sent_;
    // Answers from the secret store for a tab that is gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace webkit
