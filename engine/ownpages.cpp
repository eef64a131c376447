/*
 * Builds the HTML of the program's own pages and the lines for the bottom panel. Every page is
 * wrapped by own_page, and unloaded_page or gone_page give its body the same shape. Text from
 * outside goes through shown(), which cuts it with pagetext::shown_text and then escapes it,
 * before it joins any HTML. failure_of sorts a load's GError into a Failure, and failure_page puts
 * that into words. certificate_of and certificate_text do the same for a refused TLS certificate.
 * The panel lines are cut with shown_text but are not escaped.
 */
#include "engine/ownpages.h"

#include <utility>

#include "engine/pagetext.h"

namespace ownpages {

namespace {

std::string html_escape(const std::string& text)
{
    // Escapes &, <, >, and both kinds of quote into entities, so the text is safe both in an
    // element and in an attribute. GLib allocates the result and it is freed here. With -1 as the
    // length, the text ends at its first NUL.
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

// An address or a name as a page shows it: escaped, and an overlong one (a
// page of 100 000 characters of it helps no one) cut short.
std::string shown(const std::string& text)
{
    // The text is cut before it is escaped, so a cut can never fall inside an entity such as
    // &amp;.
    constexpr std::size_t most = 300;
    return html_escape(pagetext::shown_text(text, most));
}

std::string host_of(const std::string& uri)
{
    // Only the host is asked for. An address that cannot be split, or one with no host, leaves it
    // null, and the result is then empty.
    gchar* host = nullptr;
    g_uri_split(uri.c_str(), G_URI_FLAGS_NONE, nullptr, nullptr, &host, nullptr, nullptr, nullptr, nullptr,
                nullptr);
    std::string result = host ? host : "";
    g_free(host);
    return result;
}

// Every page of the program's own: a heading, then paragraphs of HTML (any
// text from outside already escaped).
std::string own_page(const std::string& title, const std::string& body)
{
    // Only the title is escaped here; callers put already escaped text into the body.
    // overflow-wrap:anywhere lets a long unbroken address wrap instead of widening the page.
    return "<!DOCTYPE html><html lang=\"cs\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title></head><body style=\"font-family:sans-serif;margin:3em;overflow-wrap:anywhere\">" + body +
           "</body></html>";
}

// A page that could not be shown: what happened, then what the user can do.
std::string unloaded_page(const std::string& uri, const std::string& heading, const std::string& what,
                          const std::string& extra = {})
{
    // The heading, `what` and `extra` go in as they are given. Callers pass either fixed text or
    // text already passed through shown().
    return own_page("Stránku nelze načíst",
                    "<h1>" + heading + "</h1><p>" + what + "</p>" + extra +
                        "<p>Adresa: <b>" + shown(uri) + "</b></p>"
                        "<p>Co můžete udělat:</p><ul><li>Zkontrolovat, zda je adresa napsaná správně.</li>"
                        "<li>Zkusit stránku načíst znovu tlačítkem Obnovit stránku.</li></ul>");
}

// A page whose web process is gone: why, and how to get it back.
std::string gone_page(const std::string& title, const std::string& heading, const std::string& what)
{
    return own_page(title, "<h1>" + heading + "</h1><p>" + what +
                               "</p><p>Načíst ji znovu můžete tlačítkem Obnovit stránku.</p>");
}

// Takes ownership of a string GLib allocated: it is copied if there is one, then freed. A null
// gives no value.
std::optional<std::string> taken(gchar* value)
{
    std::optional<std::string> result;
    if (value)
        result = value;
    g_free(value);
    return result;
}

// The certificate hands over a reference to a GDateTime, and it is dropped once the day, month and
// year are read. A null (the certificate gives no such date) gives no date.
std::optional<Date> date_of(GDateTime* time)
{
    if (!time)
        return std::nullopt;
    const Date date{g_date_time_get_day_of_month(time), g_date_time_get_month(time), g_date_time_get_year(time)};
    g_date_time_unref(time);
    return date;
}

}  // namespace

std::string czech_date(const std::optional<Date>& date)
{
    if (!date)
        return "neuvedeno";
    // Numbers are written without leading zeros: 1 February 2026 gives "1. 2. 2026".
    return std::to_string(date->day) + ". " + std::to_string(date->month) + ". " + std::to_string(date->year);
}

Failure failure_of(const GError* error)
{
    // `error` must not be null, because its domain and message are read further on. The specific
    // codes are tested first, and the message text is the last resort.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return Failure::refused;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return Failure::timed_out;
    // Any error of the resolver's domain counts as not found, and so does an unreachable network:
    // for both, the page blames a typo or a missing connection.
    if (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
        return Failure::not_found;
    // The engine gives up on a redirect loop with an error of no domain or
    // code of its own (and libsoup with one of its own): only the text
    // tells.
    if (g_strrstr(error->message, "redirect"))
        return Failure::redirect_loop;
    return Failure::other;
}

std::string failure_page(const std::string& uri, Failure why)
{
    // For an address with no host, the sentence names no server.
    const std::string host = host_of(uri);
    const std::string server = host.empty() ? "Server" : "Server <b>" + shown(host) + "</b>";
    switch (why) {
    case Failure::refused:
        return unloaded_page(uri, "Server odmítl spojení.",
                             server + " spojení nepřijal. Možná právě neběží, nebo je v adrese chybný port.");
    case Failure::timed_out:
        return unloaded_page(uri, "Server neodpověděl včas.",
                             server + " na požadavek dlouho neodpovídal, a proto bylo načítání ukončeno.");
    case Failure::not_found:
        return unloaded_page(uri, "Server nebyl nalezen.",
                             "Název serveru <b>" + shown(host) + "</b> se nepodařilo najít. Buď je v adrese překlep, "
                             "nebo počítač není připojen k síti.");
    case Failure::redirect_loop:
        return unloaded_page(uri, "Stránka přesměrovává donekonečna.",
                             server + " posílá požadavky na tuto adresu stále dál, takže se stránka nikdy nenačte.");
    case Failure::other:
        break;
    }
    // Failure::other, and any value outside the enum, gets the general page with no cause named.
    return unloaded_page(uri, "Stránku se nepodařilo načíst.", "Načítání skončilo chybou.");
}

Certificate certificate_of(GTlsCertificate* certificate)
{
    return {taken(g_tls_certificate_get_subject_name(certificate)),
            taken(g_tls_certificate_get_issuer_name(certificate)),
            date_of(g_tls_certificate_get_not_valid_before(certificate)),
            date_of(g_tls_certificate_get_not_valid_after(certificate))};
}

std::string certificate_text(const std::optional<Certificate>& certificate, GTlsCertificateFlags errors)
{
    // The reasons are listed in this table's order, one for each flag that is set. With none of
    // these flags set, an empty list is still written.
    static const std::pair<GTlsCertificateFlags, const char*> reasons[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA,
         "Certifikát nevydala žádná důvěryhodná certifikační autorita (například si ho server podepsal sám)."},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "Certifikát nepatří k adrese, na kterou se připojujete."},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "Certifikát ještě neplatí."},
        {G_TLS_CERTIFICATE_EXPIRED, "Platnost certifikátu vypršela."},
        {G_TLS_CERTIFICATE_REVOKED, "Certifikát byl zneplatněn."},
        {G_TLS_CERTIFICATE_INSECURE, "Certifikát je zabezpečen nedostatečně."},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "Certifikát je chybný."},
    };
    std::string text = "<p>Důvod:</p><ul>";
    for (const auto& [flag, reason] : reasons)
        if (errors & flag)
            text += "<li>" + std::string(reason) + "</li>";
    text += "</ul>";
    if (certificate) {
        // A field may hold direction-changing characters, which would turn
        // the rest of the line round, the dates with it.
        auto name = [](const std::optional<std::string>& value) {
            // A field the certificate does not give is written as not given, the same word
            // czech_date uses for a missing date.
            return value ? html_escape(pagetext::shown_text(*value)) : "neuvedeno";
        };
        text += "<p>Certifikát: držitel <b>" + name(certificate->holder) + "</b>, vydavatel <b>" +
                name(certificate->issuer) + "</b>, platný od " + czech_date(certificate->valid_from) + " do " +
                czech_date(certificate->valid_until) + ".</p>";
    }
    text += "<p>Spojení se serverem nebylo navázáno, aby nikdo cizí nemohl číst ani měnit, co si s ním vyměňujete. "
            "Na tuto stránku se nedá pokračovat.</p>";
    return text;
}

std::string certificate_page(const std::string& uri, const std::optional<Certificate>& certificate,
                             GTlsCertificateFlags errors)
{
    // The list of reasons and the certificate's fields go in as `extra`, between the sentence and
    // the address.
    return unloaded_page(uri, "Certifikát serveru byl odmítnut.",
                         "Server <b>" + shown(host_of(uri)) + "</b> se prokázal certifikátem, kterému nelze věřit.",
                         certificate_text(certificate, errors));
}

std::string crash_page(const std::string& uri, bool out_of_memory)
{
    // The title is the same either way; only the heading tells whether the process ran out of
    // memory.
    return gone_page("Stránka spadla", out_of_memory ? "Stránce došla paměť." : "Stránka spadla.",
                     "Stránku <b>" + shown(uri) + "</b> nelze zobrazit, protože proces, který ji vykresloval, skončil.");
}

std::string network_memory_page(const std::string& uri)
{
    return gone_page("Stránka spadla", "Stránce došla paměť.",
                     "Stránka <b>" + shown(uri) +
                         "</b> byla zastavena, protože proces, který stránkám načítá data a drží jejich soubory, "
                         "překročil dovolenou paměť a skončil.");
}

std::string ended_page(const std::string& uri)
{
    return gone_page("Stránka neodpovídala", "Stránka neodpovídala.",
                     "Stránka <b>" + shown(uri) + "</b> přestala odpovídat, a proto byla ukončena.");
}

// The panel lines are plain text. Like the functions below, they are not HTML-escaped.
const char* const ended_notice = "Stránka přestala odpovídat, a proto byla ukončena.";

const char* const network_ended_notice =
    "Síťový proces prohlížeče skončil chybou; co se právě načítalo nebo stahovalo, se nedokončilo.";

const char* const search_refused_notice = "Adresa hledání v nastavení není http ani https, slova se nehledají.";
const char* const no_secret_store_notice =
    "Hesla se neukládají ani nevyplňují: v systému neběží úložiště hesel (Secret Service).";
const char* const password_not_saved_notice = "Heslo se nepodařilo uložit do úložiště hesel.";

std::string popup_blocked_text(const std::string& uri)
{
    // A popup that is empty or about:blank has no address worth showing, so the line names none.
    return uri.empty() || uri == "about:blank" ? "Zablokováno vyskakovací okno"
                                               : "Zablokováno vyskakovací okno: " + pagetext::shown_text(uri);
}

std::string elsewhere_blocked_text(const std::string& uri)
{
    // The address is cut to its place by shown_text and not escaped, as for the other panel lines.
    return "Zablokováno otevření adresy " + pagetext::shown_text(uri) + " v jiné aplikaci";
}

std::string no_application_text(const std::string& uri)
{
    return "Adresu " + pagetext::shown_text(uri) + " neumí otevřít žádná aplikace";
}

}  // namespace ownpages
