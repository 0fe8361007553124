#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/model/report_selection.h"

namespace zelvan {

class Database;

class TDM;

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

// Puts `values` in place of the selection's stored values in one transaction, with the
// control mark; `afterEach` is called with the number stored so far (tests interrupt it).
// A failure rolls everything back and is thrown.
void replaceStoredValues(TDM& dm, const ValueKeys& keys, const std::vector<CellValue>& values,
                         bool controlMark, const std::function<void(int stored)>& afterEach = {});

// Deletes the selection's stored values.
void deleteStoredValues(TDM& dm, const ValueKeys& keys);

// Deletes the values of one organisation, of every form, period and key; every value of
// the database when no organisation is named. Part of a larger write: the caller holds the
// transaction.
void deleteOrganisationValues(const Database& db, std::optional<int> kodObj);

}  // namespace zelvan
