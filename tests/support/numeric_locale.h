#pragma once

#include <gtest/gtest.h>
#include <clocale>
#include <string>

namespace zelvan::test {

// The C library's number rules of a locale for the life of the object, as QApplication
// sets them from the environment (uk_UA writes and reads "," for the decimal point).
// The test fails when the locale is not on the machine: the set-up generates it.
class ScopedNumericLocale {
  public:
    explicit ScopedNumericLocale(const char* name)
        : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        available_ = std::setlocale(LC_NUMERIC, name) != nullptr;
        EXPECT_TRUE(available_) << "the locale " << name
                                << " is not generated (scripts/setup.sh makes it)";
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

    bool available() const { return available_; }

  private:
    std::string previous_;
    bool available_ = false;
};

// The locales the users run the program under, and the one the scripts use.
inline constexpr const char* kTestedLocales[] = {"C.UTF-8", "uk_UA.UTF-8"};

}  // namespace zelvan::test
