#pragma once
// Czech spell checking of the text fields of a tab's pages, started only
// when the user first uses one: reading the dictionary takes the window a
// quarter of a second and some 27 MiB, which a page nobody types in should
// not cost. A script of the program's own, in a world pages cannot reach,
// tells when the user presses a mouse button or a key in a text field (or
// moves the keyboard into one after pressing something in the page).
#include <webkit2/webkit2.h>

#include <memory>
#include <set>

namespace webkit {

class Profile;

class Spelling {
public:
    explicit Spelling(const std::shared_ptr<Profile>& profile);
    ~Spelling();
    Spelling(const Spelling&) = delete;
    Spelling& operator=(const Spelling&) = delete;

    // Each view has a content manager of its own, held while watched.
    void attach(WebKitWebView* view);
    void detach(WebKitWebView* view);

private:
    static void on_used(WebKitUserContentManager*, WebKitJavascriptResult*, Spelling* self);

    std::shared_ptr<Profile> profile_;
    WebKitUserScript* script_;
    std::set<WebKitUserContentManager*> managers_;
};

}  // namespace webkit
