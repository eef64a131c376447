/*
 * Splits an address at its host with the public suffix list (through libsoup) so the registrable
 * domain stands apart, then builds the address line's Pango markup, the security sign and the
 * Czech notices from those parts. address_parts is the shared first step: address_markup takes its
 * parts, while security_of and full_screen_notice call it for the host or domain. Hosts, addresses
 * and certificate fields pass through shownaddress and pagetext::shown_text before they go into
 * any text.
 */
#include "engine/whereami.h"

#include <glib.h>
#include <libsoup/soup.h>

#include "engine/pagetext.h"
#include "engine/shownaddress.h"

namespace whereami {

namespace {

std::string escaped(const std::string& text)
{
    // GLib allocates the escaped copy, so it is copied out and freed; escaping keeps address text
    // from adding markup of its own.
    gchar* markup = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = markup;
    g_free(markup);
    return result;
}

// The registrable domain of a host as the public suffix list has it; the
// host itself when it has none (an IP address, a single label, a suffix).
std::string registrable_domain(const std::string& host)
{
    const char* base = soup_tld_get_base_domain(host.c_str(), nullptr);
    return base ? base : host;
}

std::string host_of(const AddressParts& parts)
{
    return parts.subdomains + parts.domain;
}

// The certificate's holder, issuer and dates, as the sign's explanation
// tells them; the fields come from the server and are shown as a page's text.
std::string certificate_lines(const ownpages::Certificate& certificate)
{
    auto field = [](const std::optional<std::string>& value) {
        // A field the certificate leaves out reads "neuvedeno" rather than staying blank.
        return value ? pagetext::shown_text(*value) : std::string("neuvedeno");
    };
    return "\nDržitel certifikátu: " + field(certificate.holder) + "\nVydavatel: " + field(certificate.issuer) +
           "\nPlatný od " + ownpages::czech_date(certificate.valid_from) + " do " +
           ownpages::czech_date(certificate.valid_until);
}

}  // namespace

AddressParts address_parts(std::string_view uri)
{
    AddressParts parts;
    const std::size_t colon = uri.find(':');
    // Without "//" after the first colon (mailto:, about:, data:), all of the address goes to
    // after and address_markup dims it all.
    if (colon == std::string_view::npos || uri.substr(colon + 1, 2) != "//") {
        parts.after = uri;
        return parts;
    }
    const std::size_t authority = colon + 3;
    // The authority ends at the first "/", "?" or "#", or at the end; min turns npos into the
    // size.
    const std::size_t authority_end = std::min(uri.find_first_of("/?#", authority), uri.size());
    // The host follows the last "@" of the authority: a user name may be
    // made to look like a host ("https://bank.cz@example.net/").
    const std::size_t at = uri.substr(authority, authority_end - authority).rfind('@');
    const std::size_t host = at == std::string_view::npos ? authority : authority + at + 1;
    std::size_t host_end = authority_end;
    // An IPv6 literal keeps its brackets, and a port after "]" goes to after; without "]" in the
    // authority, the host runs to its end.
    if (uri.substr(host, 1) == "[") {
        const std::size_t bracket = uri.find(']', host);
        host_end = bracket < authority_end ? bracket + 1 : authority_end;
    } else {
        // The last colon marks a port: "example.net:8080/x" ends the host before ":8080".
        const std::size_t port = uri.substr(host, authority_end - host).rfind(':');
        if (port != std::string_view::npos)
            host_end = host + port;
    }
    const std::string name(uri.substr(host, host_end - host));
    const std::string domain = name.empty() ? name : registrable_domain(name);
    parts.before = uri.substr(0, host);
    // The registrable domain is the tail of the name, so what stands in front of it is the
    // subdomains.
    parts.subdomains = name.substr(0, name.size() - domain.size());
    parts.domain = domain;
    parts.after = uri.substr(host_end);
    return parts;
}

std::string address_markup(const AddressParts& parts)
{
    return "<span foreground=\"#9a9a9a\">" + escaped(parts.before + parts.subdomains) +
           "</span><span foreground=\"#ffffff\" weight=\"bold\">" + escaped(parts.domain) +
           "</span><span foreground=\"#9a9a9a\">" + escaped(parts.after) + "</span>";
}

Security security_of(std::string_view uri, const std::optional<ownpages::Certificate>& valid_certificate,
                     bool insecure_content)
{
    const AddressParts parts = address_parts(uri);
    const std::string host = pagetext::shown_text(shownaddress::shown_host(host_of(parts)));
    // GLib gives the scheme in lower case, or null when the address has none; null leads to an
    // empty kind.
    const char* scheme = g_uri_peek_scheme(std::string(uri).c_str());
    const std::string kind = scheme ? scheme : "";
    if (kind == "http")
        return {Sign::insecure, "Nezabezpečeno",
                "Spojení se serverem " + host +
                    " není zabezpečené (HTTP). Co si se stránkou vyměňujete, včetně hesel a dalších údajů, "
                    "které do ní zadáte, může cestou kdokoli číst nebo změnit."};
    // file:, about:, data: and addresses without a scheme get Sign::none with an empty name and
    // explanation.
    if (kind != "https")
        return {};
    // A missing certificate is checked before mixed content, so such a page gets no certificate
    // lines whatever it loaded.
    if (!valid_certificate)
        return {Sign::broken, "Nezabezpečeno",
                "Server " + host + " se neprokázal platným certifikátem, spojení s ním není zabezpečené."};
    if (insecure_content)
        return {Sign::broken, "Částečně nezabezpečeno",
                "Spojení se serverem " + host +
                    " je zabezpečené, ale stránka načetla i obsah přes nezabezpečené spojení (HTTP), "
                    "který mohl cestou kdokoli změnit." +
                    certificate_lines(*valid_certificate)};
    // Only HTTPS with a valid certificate and no HTTP content gets the lock.
    return {Sign::secure, "Zabezpečeno",
            "Spojení se serverem " + host +
                " je zabezpečené: server se prokázal platným certifikátem a nikdo cizí nemůže číst ani měnit, "
                "co si se stránkou vyměňujete." +
                certificate_lines(*valid_certificate)};
}

std::string password_question(std::string_view target)
{
    return "Formulář s heslem se chystá odeslat údaje nezabezpečeně (HTTP) na adresu " +
           pagetext::shown_text(shownaddress::shown(target)) + ". Heslo by cestou mohl kdokoli přečíst. Opravdu je odeslat?";
}

std::string full_screen_notice(std::string_view uri)
{
    const std::string domain = address_parts(uri).domain;
    // An address without a host has no domain and reads as a plain "Stránka".
    const std::string whose = domain.empty() ? "Stránka" : "Stránka webu " + pagetext::shown_text(shownaddress::shown_host(domain));
    return whose + " je přes celou obrazovku. Celou obrazovku ukončíte klávesou Esc.";
}

}  // namespace whereami
