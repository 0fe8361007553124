// Feeds arbitrary formula texts to the reference substitution and evaluates what it
// gives, as the control of one form does.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/formula/infix.h"
#include "core/formula/substitution.h"

namespace {

const zelvan::ValueSet& values() {
    static const zelvan::ValueSet set({{3, 40, 1500.0},
                                       {4, 40, -200.0},
                                       {5, 41, std::nullopt},
                                       {6, 41, 1234.5},
                                       {1, 1, 1e30},
                                       {2, 2, -1.5e-7},
                                       {0, 0, 0.1}});
    return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the report type and the decimal separator.
    const int reportType = (data[0] & 1) ? 1 : 2;
    const QChar separator = (data[0] & 2) ? QChar(u',') : QChar(u'.');
    // The formula's bytes as stored, valid UTF-8 or not.
    std::string formula(reinterpret_cast<const char*>(data + 1), size - 1);
    // A short formula whose first byte asks for it is repeated to some 60,000 bytes:
    // nesting far deeper than any formula, as a hostile update could bring.
    if ((data[0] & 4) && !formula.empty() && formula.size() < 64) {
        const std::string once = formula;
        while (formula.size() < 60000) formula += once;
    }
    std::string output;
    try {
        zelvan::SubstituteReferences(formula, output, values(), reportType);
    } catch (const zelvan::IntegerConversionError& error) {
        if (error.message().isEmpty()) std::abort();
        return 0;
    }
    // A formula of operators and parentheses alone is copied as it stands.
    const bool operatorsOnly = std::all_of(formula.begin(), formula.end(), [](char c) {
        return std::string_view("()*+-/").find(c) != std::string_view::npos;
    });
    if (operatorsOnly && output != formula) std::abort();
    // As a deviation shows it, and as the control evaluates it.
    if (zelvan::shownExpression(output, separator).isNull() && !output.empty()) std::abort();
    std::string expression = output;
    if (separator == u',') std::replace(expression.begin(), expression.end(), ',', '.');
    const zelvan::Evaluation e = zelvan::EvaluateExpression(std::string_view(expression));
    if (!std::isfinite(e.value)) std::abort();
    return 0;
}
