#pragma once

// Anchor of the evaluator and of the one-form control: a minimal recursive-descent
// evaluator of + - * / ( ), unary minus, ABS and numbers read with std::from_chars. No
// guards, no diagnostics.
#include <charconv>
#include <cmath>
#include <string_view>

namespace zelvan::bench {

class Minimal {
  public:
    explicit Minimal(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}
    double run() { return expr(); }

  private:
    double expr() {
        double v = term();
        while (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
            const char op = *p_++;
            const double r = term();
            v = op == '+' ? v + r : v - r;
        }
        return v;
    }
    double term() {
        double v = factor();
        while (p_ < end_ && (*p_ == '*' || *p_ == '/')) {
            const char op = *p_++;
            const double r = factor();
            v = op == '*' ? v * r : v / r;
        }
        return v;
    }
    double factor() {
        if (p_ < end_ && *p_ == '-') {
            ++p_;
            return -factor();
        }
        if (p_ < end_ && *p_ == '(') {
            ++p_;
            const double v = expr();
            if (p_ < end_ && *p_ == ')') ++p_;
            return v;
        }
        if (p_ + 3 <= end_ && p_[0] == 'A' && p_[1] == 'B' && p_[2] == 'S') {
            p_ += 3;
            return std::fabs(factor());
        }
        double v = 0;
        const auto r = std::from_chars(p_, end_, v);
        p_ = r.ptr;
        return v;
    }
    const char* p_;
    const char* end_;
};

}  // namespace zelvan::bench
