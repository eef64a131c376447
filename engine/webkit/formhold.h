#pragma once
// The hold on password forms bound for HTTP: a form with a password field
// that is to go to an HTTP address, from any page of the tab, waits until
// the user lets it go (the tab's question); nothing answered is nothing
// sent. A window out of sight cannot ask, and sends nothing.
#include <webkit2/webkit2.h>

#include <set>
#include <string>

namespace webkit {

class TabView;

class FormHold {
public:
    explicit FormHold(TabView& tab) : tab_(tab) {}
    ~FormHold();
    FormHold(const FormHold&) = delete;
    FormHold& operator=(const FormHold&) = delete;

    void attach(WebKitWebView* view);
    // The view's load went on (the tab tells each of its parts in turn).
    void load_changed(WebKitWebView* view, WebKitLoadEvent event);
    // The navigation policy's step: a form with a password bound for HTTP
    // is held (true), for the user to let go.
    bool decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // A form held back is not sent (also when the page it came from goes).
    void refuse_form();

private:
    static void on_password_form(WebKitUserContentManager*, WebKitJavascriptResult*, FormHold* self);

    void watch_forms(WebKitWebView* view);
    bool resends_password_to_http(WebKitWebView* view, WebKitNavigationAction* action) const;
    void hold_or_drop(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target);
    void hold_form(WebKitPolicyDecision* decision, const std::string& target);
    // Sends the held form or keeps it back, the question going with it, and
    // tells the tab's logins.
    void answer_form(bool send);
    // The same, telling no one (the tab's other parts may be gone).
    void release_form(bool send);

    TabView& tab_;
    // The content managers told of password forms, each held while watched.
    std::set<WebKitUserContentManager*> managers_;
    // A form with a password field was just submitted in one of the tab's pages.
    bool password_sent_ = false;
    // The view whose load is a form with a password, until it commits.
    WebKitWebView* password_load_ = nullptr;
    WebKitPolicyDecision* held_form_ = nullptr;
    unsigned form_question_ = 0;
};

}  // namespace webkit
