// The program's own pages in place of pages it cannot show: which failure a
// load's error is, the Czech texts of each page, and that nothing from
// outside reaches a page unescaped.
#include "engine/ownpages.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/download.h"
#include "engine/pagetext.h"
#include "tests/casename.h"

namespace {

using ownpages::Failure;

// Each row builds a GError from domain, code and message; what only describes the row, since test
// names use the row index.
struct ErrorCase {
    const char* what;
    GQuark domain;
    int code;
    const char* message;
    Failure expected;
};

class FailureOf : public testing::TestWithParam<ErrorCase> {};

// The test owns the error and frees it after the check.
TEST_P(FailureOf, TellsTheKind)
{
    const ErrorCase& c = GetParam();
    GError* error = g_error_new_literal(c.domain, c.code, c.message);
    EXPECT_EQ(ownpages::failure_of(error), c.expected);
    g_error_free(error);
}

// A domain that is not GIO's, with code 0, so only the message can tell the kind.
const GQuark engine_domain = g_quark_from_static_string("engine-network-error");

// A resolver's temporary failure and an unreachable network count as not_found, like a missing
// host. A TIMED_OUT code whose message mentions a redirect stays timed_out, so the code is checked
// before the text. Too many Redirects with a capital R is other, so the redirect text is matched
// exactly as written, case included.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailureOf,
    testing::Values(
        ErrorCase{"refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Connection refused", Failure::refused},
        ErrorCase{"timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timed out", Failure::timed_out},
        ErrorCase{"resolver", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Not found", Failure::not_found},
        ErrorCase{"resolver, temporary", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "Try again",
                  Failure::not_found},
        ErrorCase{"host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, "No host", Failure::not_found},
        ErrorCase{"no network", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "Unreachable", Failure::not_found},
        ErrorCase{"redirect loop, told by its text", engine_domain, 0, "Too many redirects", Failure::redirect_loop},
        // The kind the code gives comes first.
        ErrorCase{"timed out while redirected", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "redirect timed out",
                  Failure::timed_out},
        ErrorCase{"anything else", G_IO_ERROR, G_IO_ERROR_FAILED, "Load failed", Failure::other},
        ErrorCase{"the text is read as written", engine_domain, 0, "Too many Redirects", Failure::other}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return "case" + std::to_string(info.index); });

// A failure kind with its address and the heading and explanation the page must show for it.
struct PageCase {
    Failure why;
    std::string uri;
    std::string heading;
    std::string what;
};

class FailurePage : public testing::TestWithParam<PageCase> {};

// Heading and explanation must sit next to each other, and a separate paragraph repeats the whole
// address, while the explanation names only the host: for the refused row it leaves out the port
// 8080 and the path.
TEST_P(FailurePage, SaysWhatHappenedInCzech)
{
    const PageCase& c = GetParam();
    const std::string page = ownpages::failure_page(c.uri, c.why);
    EXPECT_NE(page.find("<h1>" + c.heading + "</h1><p>" + c.what + "</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>Adresa: <b>" + c.uri + "</b></p>"), std::string::npos) << page;
}

// The file row shows that an address with no host drops the bold server name from the explanation,
// leaving the rest of the refused sentence unchanged.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailurePage,
    testing::Values(
        PageCase{Failure::refused, "http://a.example:8080/x", "Server odmítl spojení.",
                 "Server <b>a.example</b> spojení nepřijal. Možná právě neběží, nebo je v adrese chybný port."},
        PageCase{Failure::timed_out, "http://a.example/", "Server neodpověděl včas.",
                 "Server <b>a.example</b> na požadavek dlouho neodpovídal, a proto bylo načítání ukončeno."},
        PageCase{Failure::not_found, "http://neni.example/", "Server nebyl nalezen.",
                 "Název serveru <b>neni.example</b> se nepodařilo najít. Buď je v adrese překlep, "
                 "nebo počítač není připojen k síti."},
        PageCase{Failure::redirect_loop, "http://a.example/kruh", "Stránka přesměrovává donekonečna.",
                 "Server <b>a.example</b> posílá požadavky na tuto adresu stále dál, takže se stránka nikdy nenačte."},
        // An address without a host names no server.
        PageCase{Failure::refused, "file:///tmp/x", "Server odmítl spojení.",
                 "Server spojení nepřijal. Možná právě neběží, nebo je v adrese chybný port."},
        PageCase{Failure::other, "http://a.example/", "Stránku se nepodařilo načíst.", "Načítání skončilo chybou."}));

// The whole page is compared byte for byte, so any change to the frame, its style, the title or
// the two suggestions fails here rather than in the fragment checks.
TEST(OwnPages, FailurePageWhole)
{
    EXPECT_EQ(ownpages::failure_page("http://a.example/", Failure::timed_out),
              "<!DOCTYPE html><html lang=\"cs\"><head><meta charset=\"utf-8\"><title>Stránku nelze načíst</title>"
              "</head><body style=\"font-family:sans-serif;margin:3em;overflow-wrap:anywhere\">"
              "<h1>Server neodpověděl včas.</h1><p>Server <b>a.example</b> na požadavek dlouho neodpovídal, a proto "
              "bylo načítání ukončeno.</p><p>Adresa: <b>http://a.example/</b></p><p>Co můžete udělat:</p><ul>"
              "<li>Zkontrolovat, zda je adresa napsaná správně.</li><li>Zkusit stránku načíst znovu tlačítkem "
              "Obnovit stránku.</li></ul></body></html>");
}

// The four pages share the frame and the closing reload paragraph. crash_page's flag swaps only
// the heading for the out-of-memory one, network_memory_page reuses that heading with its own
// explanation, and ended_page has its own title too.
TEST(OwnPages, CrashAndEndedPagesWhole)
{
    const std::string frame = "<!DOCTYPE html><html lang=\"cs\"><head><meta charset=\"utf-8\"><title>";
    const std::string body = "</title></head><body style=\"font-family:sans-serif;margin:3em;overflow-wrap:anywhere\">";
    const std::string again = "<p>Načíst ji znovu můžete tlačítkem Obnovit stránku.</p></body></html>";
    EXPECT_EQ(ownpages::crash_page("http://a.example/", false),
              frame + "Stránka spadla" + body + "<h1>Stránka spadla.</h1><p>Stránku <b>http://a.example/</b> nelze "
                  "zobrazit, protože proces, který ji vykresloval, skončil.</p>" + again);
    EXPECT_EQ(ownpages::crash_page("http://a.example/", true),
              frame + "Stránka spadla" + body + "<h1>Stránce došla paměť.</h1><p>Stránku <b>http://a.example/</b> "
                  "nelze zobrazit, protože proces, který ji vykresloval, skončil.</p>" + again);
    EXPECT_EQ(ownpages::network_memory_page("http://a.example/"),
              frame + "Stránka spadla" + body + "<h1>Stránce došla paměť.</h1><p>Stránka <b>http://a.example/</b> "
                  "byla zastavena, protože proces, který stránkám načítá data a drží jejich soubory, překročil "
                  "dovolenou paměť a skončil.</p>" + again);
    EXPECT_EQ(ownpages::ended_page("http://a.example/"),
              frame + "Stránka neodpovídala" + body + "<h1>Stránka neodpovídala.</h1><p>Stránka <b>http://a.example/"
                  "</b> přestala odpovídat, a proto byla ukončena.</p>" + again);
}

// Whatever an address holds reaches every page escaped, and an overlong one
// is cut short.
TEST(OwnPages, AddressesAreEscapedAndCut)
{
    // The address carries each character that needs escaping in HTML text: angle brackets,
    // apostrophe, ampersand and double quote, which become &lt; &gt; &apos; &amp; &quot;.
    const std::string hostile = "http://a.example/<script>alert('x')</script>&\"";
    const std::string escaped = "http://a.example/&lt;script&gt;alert(&apos;x&apos;)&lt;/script&gt;&amp;&quot;";
    // One page from each of the five builders, so a builder that skips escaping fails on its own.
    const std::string pages[] = {
        ownpages::failure_page(hostile, Failure::other),
        ownpages::certificate_page(hostile, std::nullopt, G_TLS_CERTIFICATE_UNKNOWN_CA),
        ownpages::crash_page(hostile, false),
        ownpages::network_memory_page(hostile),
        ownpages::ended_page(hostile),
    };
    for (const std::string& page : pages) {
        EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
        // The escaped address must appear whole inside the bold tag, so escaping happens once: a
        // second pass would turn &lt; into &amp;lt; and miss the match.
        EXPECT_NE(page.find("<b>" + escaped + "</b>"), std::string::npos) << page;
    }

    std::string long_address = "http://a.example/";
    // 17 ASCII characters plus 400 two-byte ž make 417 characters, well past the limit.
    for (int i = 0; i < 400; ++i)
        long_address += "ž";
    const std::string page = ownpages::crash_page(long_address, false);
    // On the crash page the first bold element is the address, as CrashAndEndedPagesWhole shows.
    const std::size_t start = page.find("<b>") + 3;
    const std::string shown = page.substr(start, page.find("</b>") - start);
    // 301 characters: 300 kept from the address plus the ellipsis, counted in characters, not
    // bytes.
    EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), 301) << shown;
    // Removing the ellipsis's bytes must leave a byte prefix of the address, so the cut falls
    // between whole characters and never splits a ž.
    EXPECT_EQ(shown, long_address.substr(0, shown.size() - std::string("…").size()) + "…");
}

// Every expected certificate text ends with this paragraph, even when no reason is known.
const std::string not_trusted =
    "<p>Spojení se serverem nebylo navázáno, aby nikdo cizí nemohl číst ani měnit, co si s ním vyměňujete. "
    "Na tuto stránku se nedá pokračovat.</p>";

struct CertificateCase {
    const char* what;
    std::optional<ownpages::Certificate> certificate;
    GTlsCertificateFlags errors;
    std::string expected;
};

class CertificateText : public testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateText, SaysWhyAndWhose)
{
    const CertificateCase& c = GetParam();
    EXPECT_EQ(ownpages::certificate_text(c.certificate, c.errors), c.expected + not_trusted);
}

// Holder and issuer are the same; Date takes day, month and year in that order, as the printed
// text shows.
const ownpages::Certificate self_signed{"CN=a.example", "CN=a.example", ownpages::Date{1, 2, 2024},
                                        ownpages::Date{31, 12, 2025}};

// The seven-flag row lists reasons in the page's own fixed order, unknown CA first and generic
// error last, not in flag order. With no certificate its paragraph is dropped, empty fields each
// show neuvedeno, and flags 0 give an empty list. In the direction-change row each of U+202E,
// U+2067, U+2069 and U+200F becomes U+FFFD, while other text and the dates stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateText,
    testing::Values(
        CertificateCase{"self-signed", self_signed, G_TLS_CERTIFICATE_UNKNOWN_CA,
                        "<p>Důvod:</p><ul><li>Certifikát nevydala žádná důvěryhodná certifikační autorita (například "
                        "si ho server podepsal sám).</li></ul><p>Certifikát: držitel <b>CN=a.example</b>, vydavatel "
                        "<b>CN=a.example</b>, platný od 1. 2. 2024 do 31. 12. 2025.</p>"},
        CertificateCase{"every reason, in order", std::nullopt,
                        static_cast<GTlsCertificateFlags>(G_TLS_CERTIFICATE_GENERIC_ERROR | G_TLS_CERTIFICATE_EXPIRED |
                                                          G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_INSECURE |
                                                          G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_REVOKED |
                                                          G_TLS_CERTIFICATE_UNKNOWN_CA),
                        "<p>Důvod:</p><ul><li>Certifikát nevydala žádná důvěryhodná certifikační autorita (například "
                        "si ho server podepsal sám).</li><li>Certifikát nepatří k adrese, na kterou se připojujete."
                        "</li><li>Certifikát ještě neplatí.</li><li>Platnost certifikátu vypršela.</li><li>Certifikát "
                        "byl zneplatněn.</li><li>Certifikát je zabezpečen nedostatečně.</li><li>Certifikát je chybný."
                        "</li></ul>"},
        CertificateCase{"fields with markup", ownpages::Certificate{"CN=<script>x</script>", "O=Kos & syn \"K\"",
                                                                    std::nullopt, std::nullopt},
                        G_TLS_CERTIFICATE_EXPIRED,
                        "<p>Důvod:</p><ul><li>Platnost certifikátu vypršela.</li></ul><p>Certifikát: držitel "
                        "<b>CN=&lt;script&gt;x&lt;/script&gt;</b>, vydavatel <b>O=Kos &amp; syn &quot;K&quot;</b>, "
                        "platný od neuvedeno do neuvedeno.</p>"},
        // An override in a field would turn the rest of the line round,
        // dates and all.
        CertificateCase{"fields with direction changes",
                        ownpages::Certificate{"CN=a.example\u202E5202 .21 .13", "O=\u2067Kos\u2069 \u200Fsyn",
                                              ownpages::Date{1, 2, 2024}, ownpages::Date{31, 12, 2025}},
                        G_TLS_CERTIFICATE_EXPIRED,
                        "<p>Důvod:</p><ul><li>Platnost certifikátu vypršela.</li></ul><p>Certifikát: držitel "
                        "<b>CN=a.example\uFFFD5202 .21 .13</b>, vydavatel <b>O=\uFFFDKos\uFFFD \uFFFDsyn</b>, "
                        "platný od 1. 2. 2024 do 31. 12. 2025.</p>"},
        CertificateCase{"fields missing", ownpages::Certificate{}, G_TLS_CERTIFICATE_BAD_IDENTITY,
                        "<p>Důvod:</p><ul><li>Certifikát nepatří k adrese, na kterou se připojujete.</li></ul>"
                        "<p>Certifikát: držitel <b>neuvedeno</b>, vydavatel <b>neuvedeno</b>, platný od neuvedeno do "
                        "neuvedeno.</p>"},
        CertificateCase{"no reason known", std::nullopt, static_cast<GTlsCertificateFlags>(0), "<p>Důvod:</p><ul></ul>"}),
    [](const testing::TestParamInfo<CertificateCase>& info) { return "case" + std::to_string(info.index); });

// The sentence names the host without port, the address paragraph keeps port and path, and
// certificate_text sits unchanged between them.
TEST(OwnPages, CertificatePageNamesTheServer)
{
    const std::string page = ownpages::certificate_page("https://a.example:8443/x", self_signed,
                                                        G_TLS_CERTIFICATE_UNKNOWN_CA);
    EXPECT_NE(page.find("<h1>Certifikát serveru byl odmítnut.</h1><p>Server <b>a.example</b> se prokázal "
                        "certifikátem, kterému nelze věřit.</p>" +
                        ownpages::certificate_text(self_signed, G_TLS_CERTIFICATE_UNKNOWN_CA) +
                        "<p>Adresa: <b>https://a.example:8443/x</b></p>"),
              std::string::npos)
        << page;
}

TEST(OwnPages, Lines)
{
    // An empty address and about:blank both give the bare line with no colon; a real address is
    // appended after a colon.
    EXPECT_EQ(ownpages::popup_blocked_text(""), "Zablokováno vyskakovací okno");
    EXPECT_EQ(ownpages::popup_blocked_text("about:blank"), "Zablokováno vyskakovací okno");
    EXPECT_EQ(ownpages::popup_blocked_text("http://a.example/"), "Zablokováno vyskakovací okno: http://a.example/");
    EXPECT_EQ(ownpages::elsewhere_blocked_text("mailto:a@a.example"),
              "Zablokováno otevření adresy mailto:a@a.example v jiné aplikaci");
    EXPECT_EQ(ownpages::no_application_text("foo:x"), "Adresu foo:x neumí otevřít žádná aplikace");
}

// A page chooses the address of what it asks for: megabytes of it make a
// line of the usual length.
TEST(OwnPages, LinesCutTheAddress)
{
    // 2 to the 20th, that is 1,048,576, A's after the scheme; each line must embed exactly what
    // pagetext::shown_text makes of it, so all four lines, download's refusal included, shorten it
    // the same way.
    const std::string address = "kormo:" + std::string(1 << 20, 'A');
    const std::string shown = pagetext::shown_text(address);
    EXPECT_EQ(ownpages::popup_blocked_text(address), "Zablokováno vyskakovací okno: " + shown);
    EXPECT_EQ(ownpages::elsewhere_blocked_text(address), "Zablokováno otevření adresy " + shown + " v jiné aplikaci");
    EXPECT_EQ(ownpages::no_application_text(address), "Adresu " + shown + " neumí otevřít žádná aplikace");
    EXPECT_EQ(download::refused_text(address),
              "Stránka chtěla bez vašeho pokynu stáhnout " + shown + "; stahování je odmítnuto.");
}

}  // namespace
