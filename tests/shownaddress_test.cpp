// Addresses as the program shows them: Czech letters in the path, query and
// fragment and in a Latin host read as letters, while everything that could
// make the address read as another stays as the address has it.
#include <gtest/gtest.h>

#include "engine/shownaddress.h"

namespace {

struct ShownCase {
    const char* what;
    const char* uri;
    const char* shown;
};

class ShownAddress : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownAddress, Table)
{
    EXPECT_EQ(shownaddress::shown(GetParam().uri), GetParam().shown) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ShownAddress,
    testing::Values(
        ShownCase{"Path", "https://cs.wikipedia.org/wiki/Hlavn%C3%AD_strana",
                  "https://cs.wikipedia.org/wiki/Hlavní_strana"},
        ShownCase{"LowerCaseCodes", "http://example.cz/%c5%99eka", "http://example.cz/řeka"},
        // The blank stays a code: the address would read as two words.
        ShownCase{"QueryAndFragment", "https://example.cz/hledat?q=%C5%BElu%C5%A5ou%C4%8Dk%C3%BD%20k%C5%AF%C5%88#%C4%8D",
                  "https://example.cz/hledat?q=žluťoučký%20kůň#č"},
        ShownCase{"CombiningMarkOnALetter", "http://example.cz/e%CC%8C/\u00E1%CC%8C", "http://example.cz/e\u030C/\u00E1\u030C"},
        ShownCase{"File", "file:///home/jan/Dokumenty/%C3%BAkol.html", "file:///home/jan/Dokumenty/úkol.html"},
        ShownCase{"UnreservedLetters", "http://example.cz/%41%7e%2D", "http://example.cz/A~-"},
        ShownCase{"DotSegments", "http://example.cz/a/%2E%2e/b", "http://example.cz/a/%2E%2e/b"},
        // What delimits the parts of an address, the percent sign itself,
        // and what a typed address could not hold stay codes.
        ShownCase{"Delimiters", "http://example.cz/a%2Fb%3Fc%23d%26e%3Df%25g%40h%3Ai%2Bj%5Ck%22l%3Cm",
                  "http://example.cz/a%2Fb%3Fc%23d%26e%3Df%25g%40h%3Ai%2Bj%5Ck%22l%3Cm"},
        ShownCase{"Controls", "http://example.cz/%00%0A%7F%C2%85%C2%9B", "http://example.cz/%00%0A%7F%C2%85%C2%9B"},
        // Right-to-left overrides and marks, isolates, the Arabic letter
        // mark, joiners, the soft hyphen, the byte order mark.
        ShownCase{"DirectionAndInvisibles",
                  "http://example.cz/%E2%80%AE%E2%80%8F%E2%81%A6%D8%9C%E2%80%8D%C2%AD%EF%BB%BF%E3%85%A4%CD%8F",
                  "http://example.cz/%E2%80%AE%E2%80%8F%E2%81%A6%D8%9C%E2%80%8D%C2%AD%EF%BB%BF%E3%85%A4%CD%8F"},
        ShownCase{"Blanks", "http://example.cz/a%C2%A0b%E3%80%80c%E2%80%A8d",
                  "http://example.cz/a%C2%A0b%E3%80%80c%E2%80%A8d"},
        // Look-alikes of the slash, question mark, hash, at sign, colon and dot.
        ShownCase{"LookAlikeDelimiters", "http://example.cz/a%E2%88%95b%EF%BC%8Fc%EF%BC%9Fd%EF%BC%83e%EF%BC%A0f%EA%9E%89g%E3%80%82",
                  "http://example.cz/a%E2%88%95b%EF%BC%8Fc%EF%BC%9Fd%EF%BC%83e%EF%BC%A0f%EA%9E%89g%E3%80%82"},
        ShownCase{"CombiningMarkAfterASlash", "http://example.cz/%CC%8Ca", "http://example.cz/%CC%8Ca"},
        // Bytes that are not UTF-8 (a page's own code page, cut or overlong
        // sequences, surrogates) stay codes; the UTF-8 around them is read.
        ShownCase{"NotUtf8", "http://example.cz/%EC%E8%C3%AD%C3/%C0%AF%ED%A0%80%F5%80%80%80",
                  "http://example.cz/%EC%E8í%C3/%C0%AF%ED%A0%80%F5%80%80%80"},
        ShownCase{"NoCode", "http://example.cz/100%/dál%2", "http://example.cz/100%/dál%2"},
        // The user name is not the page's address; it stays as it came.
        ShownCase{"UserName", "https://%C5%BE@example.cz:8443/%C5%BE", "https://%C5%BE@example.cz:8443/ž"},
        ShownCase{"LatinHost", "https://xn--luouk-uva4it5a4g.cz/", "https://žluťoučký.cz/"},
        ShownCase{"LatinHostsLabels", "http://www.xn--etina-gya30d.cz:8080/xn--bcher-kva",
                  "http://www.čeština.cz:8080/xn--bcher-kva"},
        ShownCase{"LatinLettersWithoutMarks", "http://xn--d-uga0v4h.pl/", "http://łódź.pl/"},
        // Cyrillic "а" among Latin letters.
        ShownCase{"MixedScripts", "https://xn--pypal-4ve.com/", "https://xn--pypal-4ve.com/"},
        ShownCase{"MixedAcrossLabels", "https://xn--lu-yta1h.xn--p1ag/", "https://xn--lu-yta1h.xn--p1ag/"},
        ShownCase{"OtherScript", "https://xn--d1acpjx3f.xn--p1ai/", "https://xn--d1acpjx3f.xn--p1ai/"},
        // Latin letters that pass for plain ones: a dotless i, a click letter like "|".
        ShownCase{"LookAlikeLatin", "https://xn--bank-oza.cz/", "https://xn--bank-oza.cz/"},
        ShownCase{"LookAlikeLatinClick", "https://xn--bank-zkb.cz/", "https://xn--bank-zkb.cz/"},
        ShownCase{"NotPunycode", "https://xn--zz.cz/", "https://xn--zz.cz/"},
        ShownCase{"Ipv6", "http://[::1]:8080/%C3%AD", "http://[::1]:8080/í"},
        ShownCase{"Blank", "about:blank", "about:blank"},
        ShownCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.what); });

}  // namespace
