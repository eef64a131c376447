#pragma once
// Test cases with a name print as it. In the unnamed namespace, which each
// test file shares with its cases, so that the test framework finds it.
#include <ostream>
#include <string>

namespace {
template <class Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}
}  // namespace
