#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/base/typed_number.h"
#include "support/numeric_locale.h"

using namespace zelvan;

// A typed number is read by the separator the user types with, never by the C
// library's locale: under uk_UA that locale reads "," and would stop at a ".".
TEST(TypedNumber, ReadTheSameUnderEveryLocale) {
    struct Case {
        const char* text;
        char16_t separator;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"600,50", u',', 600.5},
        {"1777620,54", u',', 1777620.54},
        {" -12,5 ", u',', -12.5},
        {"+3", u',', 3.0},
        {"600.50", u'.', 600.5},
        {"1.5e3", u'.', 1500.0},
        {"2,5E-2", u',', 0.025},
        {",5", u',', 0.5},
        {"5,", u',', 5.0},
        {"600.50", u',', std::nullopt},  // the other separator is for the caller to mend
        {"1,2,3", u',', std::nullopt},
        {"1e", u'.', std::nullopt},
        {"", u'.', std::nullopt},
        {"-", u'.', std::nullopt},
        {"1e400", u'.', std::nullopt},  // beyond a double: no number
        {"1e-400", u'.', 0.0},          // below the smallest double: zero, as before
        {"-0,0000e-999", u',', 0.0},
    };
    for (const char* locale : test::kTestedLocales) {
        test::ScopedNumericLocale numbers(locale);
        for (const Case& c : cases) {
            const auto got = readTypedNumber(QString::fromUtf8(c.text), QChar(c.separator));
            ASSERT_EQ(got.has_value(), c.value.has_value()) << locale << ": " << c.text;
            if (c.value) {
                EXPECT_EQ(*got, *c.value) << locale << ": " << c.text;
            }
        }
    }
}

TEST(TypedNumber, TheSignOfAZeroAndOfAnUnderflowIsKept) {
    test::ScopedNumericLocale numbers("uk_UA.UTF-8");
    EXPECT_TRUE(std::signbit(*readTypedNumber(QStringLiteral("-1e-400"), u'.')));
    EXPECT_TRUE(std::signbit(*readTypedNumber(QStringLiteral("-0,0"), u',')));
    EXPECT_FALSE(std::signbit(*readTypedNumber(QStringLiteral("0,001e-999"), u',')));
}
