#pragma once
// Where the page on show is: its address as the tab's bottom panel shows it,
// the registrable domain set apart from the rest so that a look-alike host
// ("bank.cz.example.net") reads as what it is, and the sign of how the page
// came (a lock, "Nezabezpečeno", a broken lock) with what a click on it
// tells.
#include <optional>
#include <string>
#include <string_view>

#include "engine/ownpages.h"

namespace whereami {

// An address cut at its host: what comes before the host (scheme, user
// name), the host's labels in front of the registrable domain, the
// registrable domain (the whole host when it has none: an IP address,
// "localhost"), and the rest. Together they are the address; without a host
// all of it is in `after`.
struct AddressParts {
    std::string before;
    std::string subdomains;
    std::string domain;
    std::string after;
};

AddressParts address_parts(std::string_view uri);

// Pango markup for the parts: the registrable domain bright and bold, the
// rest dimmed; everything escaped.
std::string address_markup(const AddressParts& parts);

// The sign for a page: a valid certificate for HTTPS (the lock), plain HTTP
// ("Nezabezpečeno"), HTTPS that loaded content over HTTP or came without a
// valid certificate (the broken lock), or none for the program's and local
// pages (file:, about:, data:).
enum class Sign { none, secure, insecure, broken };

struct Security {
    Sign sign = Sign::none;
    // The sign's name: what it says beside it and to a screen reader.
    std::string name;
    // What a click on the sign tells, in Czech.
    std::string explanation;
};

// The security of a committed page at the address (its host named as
// shownaddress::shown_host() has it): whether the engine holds
// a certificate it accepted for it (valid; then its fields), and whether the
// page loaded content over an unprotected connection.
Security security_of(std::string_view uri, const std::optional<ownpages::Certificate>& valid_certificate,
                     bool insecure_content);

// The question asked before a form with a password is sent unprotected to
// the address (shown as shownaddress::shown() has it).
std::string password_question(std::string_view target);

// What the user is told as a page at the address takes the whole screen:
// whose page it is (its registrable domain, as the address line shows it)
// and how to leave.
std::string full_screen_notice(std::string_view uri);

}  // namespace whereami
