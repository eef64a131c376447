// Completing addresses typed without a scheme.
#include <gtest/gtest.h>

#include "platform/address.h"

namespace {

struct AddressCase {
    const char* typed;
    const char* expected;
};

class CompleteAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(CompleteAddress, Table)
{
    EXPECT_EQ(complete_address(GetParam().typed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, CompleteAddress,
    testing::Values(AddressCase{"blank", "about:blank"}, AddressCase{"about:blank", "about:blank"},
                    AddressCase{"http://a.cz/x", "http://a.cz/x"}, AddressCase{"https://a.cz", "https://a.cz"},
                    AddressCase{"www.seznam.cz", "http://www.seznam.cz"},
                    AddressCase{"seznam.cz/hledat?q=a", "http://seznam.cz/hledat?q=a"},
                    AddressCase{"localhost", "http://localhost"}, AddressCase{"localhost:8080", "http://localhost:8080"},
                    AddressCase{"localhost:8080/a", "http://localhost:8080/a"},
                    AddressCase{"127.0.0.1:5000/x", "http://127.0.0.1:5000/x"},
                    AddressCase{"[::1]:80/", "http://[::1]:80/"}, AddressCase{"/tmp/a b.html", "file:///tmp/a%20b.html"},
                    AddressCase{"javascript:alert(1)", "javascript:alert(1)"},
                    AddressCase{"file:///etc/hosts", "file:///etc/hosts"}, AddressCase{"foo:bar", "foo:bar"},
                    AddressCase{"hello", "hello"}, AddressCase{"two words.cz", "two words.cz"},
                    AddressCase{"-bad.cz", "-bad.cz"}, AddressCase{"a..cz", "a..cz"}, AddressCase{"", ""},
                    AddressCase{"   ", "   "}, AddressCase{"host.cz:99999999", "host.cz:99999999"}));

TEST(CompleteAddressInput, VeryLongAndControlCharactersDoNotBreakIt)
{
    const std::string long_host(100000, 'a');
    EXPECT_EQ(complete_address(long_host), long_host);
    const std::string dotted = std::string(50000, 'a') + ".cz";
    EXPECT_EQ(complete_address(dotted), dotted);  // a label over 63 characters is no host name
    const std::string control = "a\x01\x7f.cz";
    EXPECT_EQ(complete_address(control), control);
}

}  // namespace
