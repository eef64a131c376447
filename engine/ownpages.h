#pragma once
// The program's own pages, shown in a tab in place of a page that cannot be
// shown (a load that failed, a refused certificate, a page whose process
// died or was ended), and its lines about pages for the tab's bottom panel.
// Everything from outside (addresses, host names, certificate fields) is
// escaped before it goes into a page.
#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ownpages {

// Why a load failed, as the failure page tells it.
enum class Failure { refused, timed_out, not_found, redirect_loop, other };

// The kind of failure from the error the load ended with.
Failure failure_of(const GError* error);

// The page for a load of the address that failed.
std::string failure_page(const std::string& uri, Failure why);

struct Date {
    int day;
    int month;
    int year;
};

// A date as the program's pages write it ("1. 2. 2026"), "neuvedeno" for none.
std::string czech_date(const std::optional<Date>& date);

// What the page tells of a certificate; a field it does not give is empty.
struct Certificate {
    std::optional<std::string> holder;
    std::optional<std::string> issuer;
    std::optional<Date> valid_from;
    std::optional<Date> valid_until;
};

// The fields of a certificate as the page tells them, its dates as given.
Certificate certificate_of(GTlsCertificate* certificate);

// Why the certificate was refused, and whose it is (when it is known), as
// HTML.
std::string certificate_text(const std::optional<Certificate>& certificate, GTlsCertificateFlags errors);

// The page for a server at the address whose certificate was refused.
std::string certificate_page(const std::string& uri, const std::optional<Certificate>& certificate,
                             GTlsCertificateFlags errors);

// The page for a page whose web process died, by running out of memory or
// otherwise.
std::string crash_page(const std::string& uri, bool out_of_memory);

// The page for a page stopped when the engine's network process, which
// holds what pages keep there, ended for memory.
std::string network_memory_page(const std::string& uri);

// The page for a page the program ended because it held its tab.
std::string ended_page(const std::string& uri);

// The bottom panel's lines; an address in them is cut to its place
// (pagetext::shown_text).
extern const char* const ended_notice;
extern const char* const search_refused_notice;
extern const char* const network_ended_notice;
extern const char* const no_secret_store_notice;
extern const char* const password_not_saved_notice;
std::string popup_blocked_text(const std::string& uri);
std::string elsewhere_blocked_text(const std::string& uri);
std::string no_application_text(const std::string& uri);

}  // namespace ownpages
