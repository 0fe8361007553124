#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace zelvan {

class TDM;
class Database;

// One row of the organisation card (SORG).
struct CardRow {
    qint64 rowid = 0;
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

// The organisation card as the main window's grid shows it: every SORG row but the two
// code rows "Kod_Obj" and "Kod_Stan", with the columns Sys_Name, Soft_Name, Kod_Name and
// Soft_Kod. Soft_Name and Soft_Kod can be edited; a new row can be given all four.
// Edits stay pending until post() writes them in one transaction.
class OrganisationCardModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { SysName = 0, SoftName = 1, KodName = 2, SoftKod = 3 };

    explicit OrganisationCardModel(TDM& dm, QObject* parent = nullptr);

    // Reads the card again; pending edits are dropped.
    void reload();
    // Shows a card read already (the main window reads it once for all it shows).
    void reload(const OrganisationCard& card);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds an empty new row at `row` (the end when out of range); returns its row.
    int addRow(int row);
    // Deletes a row from the card at once (a new, unposted row is simply dropped).
    void deleteRow(int row);

    bool hasPendingChanges() const;
    // Writes every pending edit and new row. New rows nobody typed into are dropped.
    // Throws ZelvanError on failure; the edits then stay pending.
    void post();
    // Drops new rows that were never typed into.
    void cancelUntouchedNewRows();

  private:
    struct Row {
        qint64 rowid = 0;  // 0 for a row not yet in the table
        std::array<QString, 4> fields;
        bool dirty = false;
        bool touched = false;
    };

    TDM& dm_;
    std::vector<Row> rows_;
};

}  // namespace zelvan
