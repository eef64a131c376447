// Where the page is: the address cut at its registrable domain, and the
// security sign with what it tells.
#include <gtest/gtest.h>
#include <pango/pango.h>

#include "engine/whereami.h"
#include "tests/casename.h"

namespace {

// The four pieces must join back into uri, as the last check of the test requires.
struct PartsCase {
    const char* uri;
    const char* before;
    const char* subdomains;
    const char* domain;
    const char* after;
};

// Failures show the case through case_text of its address rather than as the raw struct.
void PrintTo(const PartsCase& c, std::ostream* os)
{
    *os << case_text(c.uri);
}

class AddressParts : public testing::TestWithParam<PartsCase> {};

TEST_P(AddressParts, Table)
{
    const PartsCase& c = GetParam();
    const whereami::AddressParts parts = whereami::address_parts(c.uri);
    EXPECT_EQ(parts.before, c.before);
    EXPECT_EQ(parts.subdomains, c.subdomains);
    EXPECT_EQ(parts.domain, c.domain);
    EXPECT_EQ(parts.after, c.after);
    // Joining the pieces must rebuild the address, so no character may be dropped or counted
    // twice.
    EXPECT_EQ(parts.before + parts.subdomains + parts.domain + parts.after, c.uri);
}

// The domain is the last registrable domain, so every label before it falls into subdomains.
// Everything up to the last @ falls into before, while an @ or / in the query does not. IP
// literals and localhost form the whole domain. Addresses with no host put everything after any
// "//" into after.
INSTANTIATE_TEST_SUITE_P(
    WhereAmI, AddressParts,
    testing::Values(
        PartsCase{"https://www.example.co.uk/a?b#c", "https://", "www.", "example.co.uk", "/a?b#c"},
        // A look-alike: the registrable domain is the last one, whatever comes before it.
        PartsCase{"https://bank.cz.login.example.net/", "https://", "bank.cz.login.", "example.net", "/"},
        PartsCase{"https://bank.cz@evil.example.net:8443/x", "https://bank.cz@", "evil.", "example.net", ":8443/x"},
        PartsCase{"http://a@b@example.com/", "http://a@b@", "", "example.com", "/"},
        PartsCase{"http://127.0.0.1:8080/x", "http://", "", "127.0.0.1", ":8080/x"},
        PartsCase{"http://[::1]:8080/x", "http://", "", "[::1]", ":8080/x"},
        PartsCase{"http://localhost/", "http://", "", "localhost", "/"},
        PartsCase{"https://xn--bnk-sla.cz/", "https://", "", "xn--bnk-sla.cz", "/"},
        PartsCase{"https://example.com", "https://", "", "example.com", ""},
        PartsCase{"https://example.com?q=a@b/c", "https://", "", "example.com", "?q=a@b/c"},
        PartsCase{"file:///home/jan/a.html", "file://", "", "", "/home/jan/a.html"},
        PartsCase{"about:blank", "", "", "", "about:blank"},
        PartsCase{"data:text/html,<b>x</b>", "", "", "", "data:text/html,<b>x</b>"}),
    [](const testing::TestParamInfo<PartsCase>& info) { return "Case" + std::to_string(info.index); });

// The markup is the address itself, whatever it holds, with the
// registrable domain alone in bold.
TEST(AddressMarkup, ShowsTheAddressWithTheDomainInBold)
{
    // The address holds markup characters, a quote and an entity, so parsing the markup gives the
    // address back only if each one is escaped.
    const std::string uri = "https://a<b>&c\"@www.example.com/<i>x</i>&amp;";
    const std::string markup = whereami::address_markup(whereami::address_parts(uri));
    PangoAttrList* attributes = nullptr;
    char* text = nullptr;
    GError* error = nullptr;
    // The accelerator marker 0 stops any character from being taken as a mnemonic.
    ASSERT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, &attributes, &text, nullptr, &error))
        << (error ? error->message : "");
    EXPECT_EQ(std::string(text), uri);
    bool bold_domain = false;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    // Every run is visited. Attribute offsets are byte offsets into text, which equals uri, so any
    // bold run must cover exactly "example.com".
    do {
        int start = 0, end = 0;
        pango_attr_iterator_range(it, &start, &end);
        auto* weight = reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT));
        if (weight && weight->value == PANGO_WEIGHT_BOLD) {
            EXPECT_EQ(uri.substr(start, end - start), "example.com");
            bold_domain = true;
        }
    } while (pango_attr_iterator_next(it));
    // The iterator, the attribute list and the text belong to the caller and are released here.
    pango_attr_iterator_destroy(it);
    pango_attr_list_unref(attributes);
    g_free(text);
    EXPECT_TRUE(bold_domain);
}

struct SignCase {
    const char* what;
    const char* uri;
    bool certificate;
    bool insecure_content;
    whereami::Sign sign;
    const char* name;
    // Matched as a substring, so an empty string matches any explanation.
    const char* told;  // a piece of the explanation
};

// Named by what it is about, not by the sign's name it expects.
void PrintTo(const SignCase& c, std::ostream* os)
{
    *os << c.what;
}

class SecurityOf : public testing::TestWithParam<SignCase> {};

TEST_P(SecurityOf, Table)
{
    const SignCase& c = GetParam();
    std::optional<ownpages::Certificate> certificate;
    // The issuer holds U+202E, which the explanation is expected to show as U+FFFD (see the check
    // below).
    if (c.certificate)
        certificate = ownpages::Certificate{"CN=Banka a.s.", "CN=Autorita\u202eevil", ownpages::Date{1, 2, 2026},
                                            ownpages::Date{3, 4, 2027}};
    const whereami::Security security = whereami::security_of(c.uri, certificate, c.insecure_content);
    EXPECT_EQ(security.sign, c.sign);
    EXPECT_EQ(security.name, c.name);
    EXPECT_NE(security.explanation.find(c.told), std::string::npos) << security.explanation;
    // The certificate is told of when the engine holds one it accepted,
    // its fields as a page's text.
    const bool tells_certificate = security.explanation.find("Banka a.s.") != std::string::npos;
    // Expected only when a certificate is given and the sign is not none.
    EXPECT_EQ(tells_certificate, c.certificate && c.sign != whereami::Sign::none);
    if (tells_certificate) {
        EXPECT_NE(security.explanation.find("Vydavatel: CN=Autorita\uFFFDevil"), std::string::npos);
        EXPECT_NE(security.explanation.find("Platný od 1. 2. 2026 do 3. 4. 2027"), std::string::npos);
    }
}

// The https cases differ only in the certificate and mixed-content inputs: with neither problem
// the sign is secure, and mixed content or no certificate makes it broken.
INSTANTIATE_TEST_SUITE_P(
    WhereAmI, SecurityOf,
    testing::Values(
        SignCase{"Http", "http://www.example.com/", false, false, whereami::Sign::insecure, "Nezabezpečeno",
                 "www.example.com není zabezpečené"},
        SignCase{"HttpsValid", "https://www.example.com/", true, false, whereami::Sign::secure, "Zabezpečeno",
                 "www.example.com je zabezpečené"},
        SignCase{"HttpsInsecureContent", "https://example.com/", true, true, whereami::Sign::broken,
                 "Částečně nezabezpečeno", "nezabezpečené spojení (HTTP)"},
        // The program's page for a refused certificate stands at the address.
        SignCase{"HttpsWithoutCertificate", "https://example.com/", false, false, whereami::Sign::broken,
                 "Nezabezpečeno", "neprokázal platným certifikátem"},
        SignCase{"File", "file:///tmp/a.html", false, false, whereami::Sign::none, "", ""},
        SignCase{"Blank", "about:blank", false, false, whereami::Sign::none, "", ""},
        SignCase{"Empty", "", false, false, whereami::Sign::none, "", ""}),
    [](const testing::TestParamInfo<SignCase>& info) { return std::string(info.param.what); });

TEST(PasswordQuestion, NamesTheAddressAsAPageText)
{
    // The U+202E in the path is expected back as U+FFFD in the question.
    const std::string question = whereami::password_question("http://example.com/\u202elogin");
    EXPECT_NE(question.find("http://example.com/\uFFFDlogin"), std::string::npos) << question;
    EXPECT_NE(question.find("nezabezpečeně"), std::string::npos);
    // Its letters read, as the address line shows it.
    const std::string czech = whereami::password_question("http://xn--luouk-uva4it5a4g.cz/p%C5%99ihl%C3%A1sit%E2%80%AE");
    EXPECT_NE(czech.find("http://žluťoučký.cz/přihlásit%E2%80%AE."), std::string::npos) << czech;
}

TEST(SignExplanation, NamesTheHostInItsLetters)
{
    EXPECT_NE(whereami::security_of("http://xn--luouk-uva4it5a4g.cz/", std::nullopt, false)
                  .explanation.find("serverem žluťoučký.cz "),
              std::string::npos);
    // This host is expected to stay in its xn-- form in the explanation.
    EXPECT_NE(whereami::security_of("http://xn--pypal-4ve.com/", std::nullopt, false)
                  .explanation.find("serverem xn--pypal-4ve.com "),
              std::string::npos);
}

TEST(FullScreenNotice, NamesTheRegistrableDomainAndEsc)
{
    for (auto [uri, whose] : {std::pair{"https://www.bank.cz.example.net/prihlaseni", "Stránka webu example.net "},
                              {"http://127.0.0.1:8080/video", "Stránka webu 127.0.0.1 "},
                              {"https://www.xn--luouk-uva4it5a4g.cz/", "Stránka webu žluťoučký.cz "},
                              {"file:///home/jan/film.html", "Stránka "}}) {
        const std::string notice = whereami::full_screen_notice(uri);
        // rfind with position 0 finds the prefix only at the start, so a result of 0 means the
        // notice begins with it. The file address has no domain, so only "Stránka " is expected.
        EXPECT_EQ(notice.rfind(whose, 0), 0u) << notice;
        EXPECT_NE(notice.find("klávesou Esc"), std::string::npos) << notice;
    }
}

}  // namespace
