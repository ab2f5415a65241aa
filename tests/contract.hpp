#pragma once

#include <gmock/gmock.h>

#include <string>

// Matches an assertion report: it names the function and quotes the
// condition text word for word, as the assertion facility prints it.
inline auto contract_violation(const std::string& function, const std::string& condition) {
    return testing::AllOf(testing::HasSubstr(function), testing::HasSubstr("Assertion `" + condition + "' failed"));
}
