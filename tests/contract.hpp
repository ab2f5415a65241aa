#pragma once

#include <string>

// The pattern of an assertion report: the function's name, then the
// condition text word for word (regex characters escaped).
inline std::string contract_violation(const std::string& function, const std::string& condition) {
    auto literally = [](const std::string& text) {
        std::string pattern;
        for (char ch : text) {
            if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
                pattern += '\\';
            }
            pattern += ch;
        }
        return pattern;
    };
    return literally(function) + ".*Assertion `" + literally(condition) + "' failed";
}
