// Feeds arbitrary bytes to the evaluator and checks what every evaluation promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/formula/infix.h"

namespace {

void check(std::string_view text) {
    const zelvan::Evaluation e = zelvan::EvaluateExpression(text);
    const size_t size = text.size();
    // The position is 0 or lies within the text or just after it.
    if (e.failurePosition < 0 || static_cast<size_t>(e.failurePosition) > size + 1) std::abort();
    // A message goes with a failure and only with one.
    if ((e.failurePosition == 0) != e.message().empty()) std::abort();
    // Every step is guarded: no value is ever infinite or undefined.
    if (!std::isfinite(e.value)) std::abort();
    if (std::fabs(e.value) > 1.0000001e37 && e.failurePosition == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text);
    // The same text repeated to some 60,000 characters: "(", "ABS(" or "-(" become
    // nesting far deeper than any formula, which must fail in the text, not crash.
    if (size > 0 && size < 64) {
        std::string deep;
        deep.reserve(60000 + size);
        while (deep.size() < 60000) deep.append(text);
        check(deep);
    }
    return 0;
}
