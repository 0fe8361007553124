#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace zelvan {

class TDM;
class Database;

// One row of the organisation card (SORG).
struct CardRow {
    qint64 key = 0;
    QString sysName;
    QString softName;
    QString kodName;
    QString softKod;
};

// The organisation card read whole, in the table's order. The one rule of the card:
// where several rows carry the same caption, the first of them counts.
class OrganisationCard {
  public:
    // Reads the card of the program's database, or of any database with the table (an
    // update's, before it is applied).
    static OrganisationCard read(const Database& db);
    static OrganisationCard read(TDM& dm);

    const std::vector<CardRow>& rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    // The index of the first row whose Sys_Name is `sysName`.
    std::optional<size_t> indexOf(const QString& sysName) const;
    // The first row with that Sys_Name (or Kod_Name); null when there is none.
    const CardRow* bySysName(const QString& sysName) const;
    const CardRow* byKodName(const QString& kodName) const;

  private:
    std::vector<CardRow> rows_;
};

// What the main window reads from the organisation card. The card is walked as one
// cursor: a row that is not found leaves the cursor where it was, and that row is read.
struct CardReading {
    std::optional<int>
        kodObj;  // empty when "Kod_Obj" is not a whole number: the filling stops there
    int kodStan = 0;
    QString fundingForm;
};
// Throws ZelvanError when the organisation code is a number but the state code is not.
CardReading readCard(TDM& dm);
// The same from a card read already.
CardReading readCard(const OrganisationCard& card);

// The texts of the card's organisation and state codes, read straight from a database
// (also one that is not the program's own yet, such as an update's): the first rows
// "Kod_Obj" and "Kod_Stan", empty when there is none.
struct CardCodes {
    QString obj;
    QString stan;
};
CardCodes cardCodes(const Database& db);
CardCodes cardCodes(const OrganisationCard& card);

// The organisation's name from the card row "Назва організації" (the first row's value
// when there is none).
QString organisationName(TDM& dm);

// The e-mail of the card (its row with the key "EMail"); nothing when the card has no
// such row.
std::optional<QString> cardEmail(TDM& dm);

// The card's store: the statements that change it, which its item model calls.

// Deletes one row of the card at once.
void deleteCardRow(const Database& db, qint64 key);

// A row of the card to write: its four fields (an empty one stored as no value), and the
// row it replaces (0 for a new row).
struct CardRowWrite {
    qint64 key = 0;
    std::array<QString, 4> fields = {};  // Sys_Name, Soft_Name, Kod_Name, Soft_Kod
};
// Writes the rows in one transaction; returns the row ids the new rows got, in their
// order. Throws ZelvanError with the card as it was.
std::vector<qint64> writeCardRows(const Database& db, const std::vector<CardRowWrite>& rows);

}  // namespace zelvan
