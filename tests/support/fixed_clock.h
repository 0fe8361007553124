#pragma once

#include <QDateTime>

#include "core/base/clock_and_locale.h"

namespace zelvan::test {

// A clock that always says 11.12.2026 15:30:05: backups and reports get names and dates
// a test can expect.
class FixedClock final : public Clock {
  public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 11), QTime(15, 30, 5)); }
};

}  // namespace zelvan::test
