#pragma once
// Test cases print as their name, or else as what they are about, so that a
// case's test reads as it rather than as the bytes of its object. In the
// unnamed namespace, which each test file shares with its cases, so that the
// test framework finds it.
#include <ostream>
#include <string>

namespace {
template <class Case>
    requires requires(const Case& c) { std::string(c.name); } || requires(const Case& c) { std::string(c.what); }
void PrintTo(const Case& c, std::ostream* os)
{
    if constexpr (requires { std::string(c.name); })
        *os << c.name;
    else
        *os << c.what;
}
}  // namespace
