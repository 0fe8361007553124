#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/error.h"
#include "core/model/report_selection.h"

namespace zelvan {

class Database;
class FastStatement;

class TDM;

// One stored value of the value set of a form.
struct StoredCell {
    int col = 0;
    int row = 0;
    std::optional<double> value;  // empty when the row holds no value
};

// The statements of the stored values (ZNACHENIE) of one selection: a form, its period,
// organisation and state, and the four classifier keys.

// One value to store at a cell of the form.
struct CellValue {
    int col;
    int row;
    double value;
};

// The control mark stored with the selection's first value; nothing without values.
std::optional<bool> storedControlMark(TDM& dm, const ValueKeys& keys);

// Every stored value of the selection, handed over as the engine scans them (a form's
// values come by the thousand); an empty value is nothing.
void forEachStoredValue(TDM& dm, const ValueKeys& keys,
                        const std::function<void(int col, int row, std::optional<double>)>& each);

// The stamp of a selection's values: the same for the same cells and values whatever the
// order they are read in, and another as soon as one is added, removed or changed. A form
// keeps the stamp of the values it showed, and its save checks that they are still those.
class ValuesStamp {
  public:
    void add(int col, int row, std::optional<double> value);
    quint64 value() const { return sum_; }
    bool operator==(const ValuesStamp&) const = default;

  private:
    quint64 sum_ = 0;
};
ValuesStamp storedStamp(const Database& db, const ValueKeys& keys);

// Another workstation saved the form since this one read it.
class SaveConflictError : public ZelvanError {
  public:
    using ZelvanError::ZelvanError;
};

// Puts `values` in place of the selection's stored values in one transaction, with the
// control mark; `afterEach` is called with the number stored so far (tests interrupt it).
// With `expected`, the values stored must still be those of that stamp (read in the same
// transaction, under the write lock): otherwise SaveConflictError, nothing written. A
// failure rolls everything back and is thrown. Returns the stamp of the values written.
ValuesStamp replaceStoredValues(TDM& dm, const ValueKeys& keys,
                                const std::vector<CellValue>& values, bool controlMark,
                                const std::function<void(int stored)>& afterEach = {},
                                std::optional<ValuesStamp> expected = std::nullopt);

// The stored values of the selection, in the order the engine finds them.
std::vector<StoredCell> storedCells(const Database& db, const ValueKeys& keys);

// A form with values of an organisation for a period, under one set of classifier keys.
struct FilledSelection {
    int kodForm = 0;
    std::array<int, 4> codes{};  // KOD_K, KOD_F, KOD_Z, KOD_G
};

// Every form and set of keys that holds values of the organisation and its state for the
// period, in the order of the forms' numbers, then of their codes and keys (the same order
// on every engine).
std::vector<FilledSelection> filledSelections(const Database& db, int kodObj, int kodStan,
                                              int kodDanper);

// The lookups the control across forms runs for every reference it finds: statements
// prepared once on a connection and run many times. It must not outlive the connection.
class StoredValueLookups {
  public:
    explicit StoredValueLookups(const Database& db);
    ~StoredValueLookups();
    StoredValueLookups(const StoredValueLookups&) = delete;
    StoredValueLookups& operator=(const StoredValueLookups&) = delete;

    // The sum of one cell's values over all classifier combinations and states of the
    // organisation for the period, of the first CHECK_KONTROL group the engine returns;
    // empty when there is no row or the sum is empty.
    std::optional<double> flagSum(int kodForm, int nomerCol, int nomerRow, int kodDanper,
                                  int kodObj);
    // True when the organisation has any stored value in the form for the period.
    bool formFilled(int kodForm, int kodDanper, int kodObj);

  private:
    const Database& db_;
    std::unique_ptr<FastStatement> flagSum_;
    std::unique_ptr<FastStatement> formFilled_;
};

// The statements of the lookups, for the tests of their query plans.
namespace value_statements {
extern const QString selectionFrom;  // "from ZNACHENIE where <the selection>"
extern const QString flagSum;
extern const QString formFilled;
}  // namespace value_statements

// Deletes the selection's stored values.
void deleteStoredValues(TDM& dm, const ValueKeys& keys);

// Deletes the values of one organisation, of every form, period and key; every value of
// the database when no organisation is named. Part of a larger write: the caller holds the
// transaction.
void deleteOrganisationValues(const Database& db, std::optional<int> kodObj);

}  // namespace zelvan
