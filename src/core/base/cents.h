#pragma once

#include <cmath>
#include <optional>

namespace zelvan {

// The whole number of cents a value is, when it is one: the value is the nearest double
// to that many cents and below 10^13 in size. Such an amount is a decimal of at most 15
// digits, which is exactly what 15 significant digits (and the shortest text) of its
// double give back, so its text can be written and rounded from the cents alone.
inline std::optional<long long> exactCents(double value) {
    if (!(std::fabs(value) < 1e13)) return std::nullopt;
    const long long cents = std::llround(value * 100);
    if (double(cents) / 100.0 != value) return std::nullopt;
    return cents;
}

}  // namespace zelvan
