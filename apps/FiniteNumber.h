#pragma once
// A flag check for our command-line tools: refuses a number that is nan or infinite (1e999
// included). CLI11's range checks compare, and nan passes every comparison, so this goes before
// them. Text that is no number at all is left to the flag's own conversion.
#include <cmath>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>

namespace apps {

inline CLI::Validator FiniteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != 0 || std::isfinite(v)) return {};
            return "\"" + text + "\" is not a finite number";
        },
        "");
}

}  // namespace apps
