/*
 * Keeps saved logins and never-save marks in the Secret Service through libsecret's asynchronous
 * calls. Each call allocates a Pending or Listed record that holds the site, the caller's callback
 * and a weak_ptr to the store's alive_ flag. The libsecret callbacks read that record, call the
 * callback only while the store still exists, and delete the record themselves. Look-ups and
 * listings chain two searches: look_up checks marks first and then logins, and list does the
 * reverse. When the first search finds no service, the second is skipped and the answer goes out
 * with reachable false.
 */
#include "platform/secretstore.h"

#include <libsecret/secret.h>

#include <utility>

namespace {

// A login: the site (scheme, host and port) and the user name beside the
// password, which is the item's secret.
const SecretSchema* login_schema()
{
    // Static, so the pointer handed to libsecret stays valid across asynchronous calls; the
    // attribute list ends at the entry with a null name, and the trailing reserved fields are
    // zeroed.
    static const SecretSchema schema = {
        "cz.kormolens.Login",
        SECRET_SCHEMA_NONE,
        {{"origin", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"username", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// A site the user never wants saving offered for; its secret says nothing.
const SecretSchema* never_schema()
{
    // Only the origin is an attribute here, so a mark matches every look-up for its site whatever
    // the user name.
    static const SecretSchema schema = {"cz.kormolens.NeverSave",
                                        SECRET_SCHEMA_NONE,
                                        {{"origin", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// No service on the bus (none runs and none can be started), or no bus.
bool unreachable(const GError* error)
{
    // Errors from D-Bus, I/O or spawning mean no service was reached; any other error, or none at
    // all, counts as reached, so an empty result then just means nothing is stored.
    return error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                     error->domain == G_SPAWN_ERROR);
}

// The table borrows its keys and values and frees neither: the value points into site's buffer, so
// site must outlive the table's use, which is why callers pass the copy held in their record
// rather than their argument.
GHashTable* site_attributes(const std::string& site)
{
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("origin"), const_cast<char*>(site.c_str()));
    return attributes;
}

}  // namespace

// One call's state, which the secret store reads from until it answers: the
// site and login asked about, the answer to give, and whether the store
// still wants it.
struct SecretStore::Pending {
    // Expires when the store is destroyed; every callback checks it before calling answer or done.
    std::weak_ptr<bool> alive;
    SecretStore* store;
    std::string site;
    // look_up sets answer; save, never and remove set done instead.
    std::function<void(const Saved&)> answer;
    std::function<void(bool)> done;
    // Filled in step by step across look_up's two searches.
    Saved saved;
    // save and remove point the username attribute into this copy, as site_attributes does with
    // site.
    Login login;
};

// The flag's value is never read: only whether this shared_ptr still exists matters to the
// records' weak_ptrs.
SecretStore::SecretStore() : alive_(std::make_shared<bool>(true)) {}

SecretStore::~SecretStore() = default;

void SecretStore::look_up(const std::string& site, std::function<void(const Saved&)> answer)
{
    // Freed by the callback that ends the chain, never here.
    auto* pending = new Pending{alive_, this, site, std::move(answer), {}, {}, {}};
    // First whether the site is one never to offer saving for, then its
    // logins, with their passwords (unlocking the keyring if need be).
    GHashTable* attributes = site_attributes(pending->site);
    // SECRET_SEARCH_ALL returns every matching item rather than only the first; for marks only
    // whether any came back is used.
    secret_service_search(
        nullptr, never_schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
        nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            GError* error = nullptr;
            GList* markers = secret_service_search_finish(nullptr, result, &error);
            const bool reached = !unreachable(error);
            g_clear_error(&error);
            // Set even when the service was unreachable; then no marks come back and it stays
            // false.
            pending->saved.never = markers != nullptr;
            g_list_free_full(markers, g_object_unref);
            // Stops after one search when no service answered or the store is gone; in the first
            // case the caller still hears, with reachable false, never false and no logins.
            if (!reached || !pending->alive.lock()) {
                if (pending->alive.lock())
                    pending->answer(pending->saved);
                delete pending;
                return;
            }
            pending->saved.reachable = true;
            GHashTable* attributes = site_attributes(pending->site);
            // LOAD_SECRETS brings the passwords with the items, so each secret_item_get_secret
            // below has a value without another round trip.
            secret_service_search(
                nullptr, login_schema(), attributes,
                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    auto* pending = static_cast<Pending*>(data);
                    // Errors are dropped here: a failed second search gives no items, so the
                    // answer says reachable with no logins.
                    GList* items = secret_service_search_finish(nullptr, result, nullptr);
                    for (GList* i = items; i; i = i->next) {
                        auto* item = SECRET_ITEM(i->data);
                        SecretValue* secret = secret_item_get_secret(item);
                        GHashTable* attributes = secret_item_get_attributes(item);
                        const auto* username = static_cast<const char*>(g_hash_table_lookup(attributes, "username"));
                        // Only plain-text secrets become logins; an item whose secret did not load
                        // or has another content type is skipped, and a missing username becomes
                        // empty.
                        if (secret && secret_value_get_content_type(secret) &&
                            g_str_equal(secret_value_get_content_type(secret), "text/plain"))
                            pending->saved.logins.push_back({username ? username : "", secret_value_get_text(secret)});
                        if (secret)
                            secret_value_unref(secret);
                        g_hash_table_unref(attributes);
                    }
                    g_list_free_full(items, g_object_unref);
                    if (pending->alive.lock())
                        pending->answer(pending->saved);
                    delete pending;
                },
                pending);
            g_hash_table_unref(attributes);
        },
        pending);
    g_hash_table_unref(attributes);
}

// Shared completion for save and never: done gets whatever store_finish reports (errors are
// dropped), and the record is freed whether or not the store is still there.
void SecretStore::stored(GObject*, GAsyncResult* result, void* data)
{
    auto* pending = static_cast<Pending*>(data);
    const bool saved = secret_password_store_finish(result, nullptr);
    if (pending->alive.lock())
        pending->done(saved);
    delete pending;
}

void SecretStore::save(const std::string& site, const Login& login, std::function<void(bool)> done)
{
    auto* pending = new Pending{alive_, this, site, {}, std::move(done), {}, login};
    GHashTable* attributes = site_attributes(pending->site);
    // Logins match on origin and username together, so saving the same user for a site again
    // targets the same attributes.
    g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(pending->login.username.c_str()));
    // The label is only what keyring managers display; look-ups match on the attributes.
    const std::string label = "KormoLENS: " + login.username + " (" + site + ")";
    secret_password_storev(login_schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                           pending->login.password.c_str(), nullptr, stored, pending);
    g_hash_table_unref(attributes);
}

void SecretStore::never(const std::string& site, std::function<void(bool)> done)
{
    auto* pending = new Pending{alive_, this, site, {}, std::move(done), {}, {}};
    GHashTable* attributes = site_attributes(pending->site);
    const std::string label = "KormoLENS: neukládat hesla (" + site + ")";
    // The mark's secret is a placeholder: look_up checks only whether a mark exists, never what it
    // holds.
    secret_password_storev(never_schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), "-", nullptr, stored,
                           pending);
    g_hash_table_unref(attributes);
}

// One listing's state: the logins first, then the sites never to offer
// saving for.
struct SecretStore::Listed {
    std::weak_ptr<bool> alive;
    std::function<void(const Listing&)> answer;
    Listing listing;
};

namespace {

// The items' sites and user names, as the store has them.
std::vector<SecretStore::Entry> entries_of(GList* items)
{
    // Items without an origin are dropped; a missing username becomes empty, which is how
    // never-save marks come out.
    std::vector<SecretStore::Entry> entries;
    for (GList* i = items; i; i = i->next) {
        GHashTable* attributes = secret_item_get_attributes(SECRET_ITEM(i->data));
        const auto* site = static_cast<const char*>(g_hash_table_lookup(attributes, "origin"));
        const auto* username = static_cast<const char*>(g_hash_table_lookup(attributes, "username"));
        if (site)
            entries.push_back({site, username ? username : ""});
        g_hash_table_unref(attributes);
    }
    return entries;
}

}  // namespace

void SecretStore::list(std::function<void(const Listing&)> answer)
{
    auto* listed = new Listed{alive_, std::move(answer), {}};
    // An empty attribute table matches every item stored under the schema.
    GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
    // Attributes need no unlocking: the user is not asked for the keyring's
    // password only to see what it holds.
    secret_service_search(
        nullptr, login_schema(), none, SECRET_SEARCH_ALL, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* listed = static_cast<Listed*>(data);
            GError* error = nullptr;
            GList* items = secret_service_search_finish(nullptr, result, &error);
            const bool reached = !unreachable(error);
            g_clear_error(&error);
            // Built from attributes alone: no secrets are loaded, so no password reaches the
            // listing.
            listed->listing.logins = entries_of(items);
            g_list_free_full(items, g_object_unref);
            // Same early end as look_up: an unreachable service still gets an answer, with
            // reachable false and both lists empty.
            if (!reached || !listed->alive.lock()) {
                if (listed->alive.lock())
                    listed->answer(listed->listing);
                delete listed;
                return;
            }
            listed->listing.reachable = true;
            GHashTable* none = g_hash_table_new(g_str_hash, g_str_equal);
            secret_service_search(
                nullptr, never_schema(), none, SECRET_SEARCH_ALL, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    auto* listed = static_cast<Listed*>(data);
                    // Errors are dropped: a failed second search leaves never empty while
                    // reachable is true.
                    GList* items = secret_service_search_finish(nullptr, result, nullptr);
                    listed->listing.never = entries_of(items);
                    g_list_free_full(items, g_object_unref);
                    if (listed->alive.lock())
                        listed->answer(listed->listing);
                    delete listed;
                },
                listed);
            g_hash_table_unref(none);
        },
        listed);
    g_hash_table_unref(none);
}

void SecretStore::remove(const Entry& entry, bool never, std::function<void(bool)> done)
{
    // Only the username is kept from the entry, so the attribute below can point into the record.
    auto* pending = new Pending{alive_, this, entry.site, {}, std::move(done), {}, {entry.username, {}}};
    GHashTable* attributes = site_attributes(pending->site);
    // A mark has no username attribute, so for never the origin alone selects it; for a login the
    // username narrows the match to that one user.
    if (!never)
        g_hash_table_insert(attributes, const_cast<char*>("username"),
                            const_cast<char*>(pending->login.username.c_str()));
    secret_password_clearv(
        never ? never_schema() : login_schema(), attributes, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            // done receives what clear_finish reports, and errors are dropped.
            const bool removed = secret_password_clear_finish(result, nullptr);
            if (pending->alive.lock())
                pending->done(removed);
            delete pending;
        },
        pending);
    g_hash_table_unref(attributes);
}

bool SecretStore::take_unreachable_notice()
{
    // exchange sets told_ and returns its old value: the first call gets true and each later one
    // false.
    return !std::exchange(told_, true);
}
