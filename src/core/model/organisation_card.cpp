#include "core/model/organisation_card.h"

#include <QSqlQuery>
#include <algorithm>

#include "core/base/error.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

OrganisationCard OrganisationCard::read(const Database& db) {
    OrganisationCard card;
    forEachRow(db,
               QStringLiteral("select rowid, SYS_NAME, SOFT_NAME, KOD_NAME, SOFT_KOD from SORG "
                              "order by rowid"),
               {}, [&](const RowReader& row) {
                   card.rows_.push_back(
                       {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4)});
               });
    return card;
}

OrganisationCard OrganisationCard::read(TDM& dm) {
    return read(dm.db());
}

std::optional<size_t> OrganisationCard::indexOf(const QString& sysName) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].sysName == sysName) return i;
    return std::nullopt;
}

const CardRow* OrganisationCard::bySysName(const QString& sysName) const {
    const auto at = indexOf(sysName);
    return at ? &rows_[*at] : nullptr;
}

const CardRow* OrganisationCard::byKodName(const QString& kodName) const {
    for (const CardRow& row : rows_)
        if (row.kodName == kodName) return &row;
    return nullptr;
}

namespace {

std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

CardReading readCard(TDM& dm) {
    return readCard(OrganisationCard::read(dm));
}

CardReading readCard(const OrganisationCard& card) {
    CardReading reading;
    if (card.empty()) return reading;
    // One cursor walks the card: a caption not found leaves it where it was.
    size_t cursor = 0;
    const auto step = [&](const QString& sysName) -> const QString& {
        cursor = card.indexOf(sysName).value_or(cursor);
        return card.rows()[cursor].softName;
    };
    reading.kodObj = wholeNumber(step(QStringLiteral("Kod_Obj")));
    if (!reading.kodObj) return reading;
    const QString& stanText = step(QStringLiteral("Kod_Stan"));
    const auto stan = wholeNumber(stanText);
    if (!stan) {
        throw ZelvanError(
            QStringLiteral("Код стану організації \"%1\" у картці організації не є цілим числом.")
                .arg(stanText));
    }
    reading.kodStan = *stan;
    reading.fundingForm = step(QStringLiteral("Форма фінансування"));
    return reading;
}

CardCodes cardCodes(const Database& db) {
    return cardCodes(OrganisationCard::read(db));
}

CardCodes cardCodes(const OrganisationCard& card) {
    const CardRow* obj = card.bySysName(QStringLiteral("Kod_Obj"));
    const CardRow* stan = card.bySysName(QStringLiteral("Kod_Stan"));
    return {obj ? obj->softName : QString(), stan ? stan->softName : QString()};
}

QString organisationName(TDM& dm) {
    const OrganisationCard card = OrganisationCard::read(dm);
    if (card.empty()) return {};
    return card.rows()[card.indexOf(QStringLiteral("Назва організації")).value_or(0)].softName;
}

std::optional<QString> cardEmail(TDM& dm) {
    const OrganisationCard card = OrganisationCard::read(dm);
    const CardRow* row = card.byKodName(QStringLiteral("EMail"));
    return row ? std::optional<QString>(row->softName) : std::nullopt;
}

OrganisationCardModel::OrganisationCardModel(TDM& dm, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm) {}

void OrganisationCardModel::reload() {
    // Read first: a card that cannot be read leaves the rows shown as they were.
    reload(OrganisationCard::read(dm_));
}

void OrganisationCardModel::reload(const OrganisationCard& read) {
    std::vector<Row> rows;
    // Every row but the two codes, which the main window shows elsewhere.
    for (const CardRow& card : read.rows()) {
        if (card.sysName == QStringLiteral("Kod_Obj") || card.sysName == QStringLiteral("Kod_Stan"))
            continue;
        Row row;
        row.rowid = card.rowid;
        row.fields = {card.sysName, card.softName, card.kodName, card.softKod};
        rows.push_back(std::move(row));
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int OrganisationCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OrganisationCardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant OrganisationCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return rows_[size_t(index.row())].fields[size_t(index.column())];
}

Qt::ItemFlags OrganisationCardModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const bool isNew = rows_[size_t(index.row())].rowid == 0;
    if (index.column() == SoftName || index.column() == SoftKod || isNew) f |= Qt::ItemIsEditable;
    return f;
}

bool OrganisationCardModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Row& row = rows_[size_t(index.row())];
    const QString text = value.toString();
    if (row.fields[size_t(index.column())] == text) return true;
    row.fields[size_t(index.column())] = text;
    row.dirty = true;
    row.touched = true;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

int OrganisationCardModel::addRow(int at) {
    if (at < 0 || at > rowCount()) at = rowCount();
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, Row{});
    endInsertRows();
    return at;
}

void OrganisationCardModel::deleteRow(int at) {
    if (at < 0 || at >= rowCount()) return;
    if (const qint64 rowid = rows_[size_t(at)].rowid; rowid != 0)
        dm_.db().exec(QStringLiteral("delete from SORG where rowid = :id"),
                      {{QStringLiteral(":id"), rowid}});
    beginRemoveRows({}, at, at);
    rows_.erase(rows_.begin() + at);
    endRemoveRows();
}

bool OrganisationCardModel::hasPendingChanges() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.dirty; });
}

void OrganisationCardModel::cancelUntouchedNewRows() {
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (rows_[size_t(i)].rowid == 0 && !rows_[size_t(i)].touched) {
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    }
}

void OrganisationCardModel::post() {
    cancelUntouchedNewRows();
    if (!hasPendingChanges()) return;
    const Database& db = dm_.db();
    std::vector<std::pair<size_t, qint64>> inserted;
    db.transaction([&] {
        QSqlQuery update =
            db.prepare(QStringLiteral("update SORG set SYS_NAME = :sys, SOFT_NAME = :soft, "
                                      "KOD_NAME = :kod, SOFT_KOD = :softKod where rowid = :id"));
        QSqlQuery insert =
            db.prepare(QStringLiteral("insert into SORG (SYS_NAME, SOFT_NAME, KOD_NAME, SOFT_KOD) "
                                      "values (:sys, :soft, :kod, :softKod)"));
        for (size_t i = 0; i < rows_.size(); ++i) {
            const Row& row = rows_[i];
            if (!row.dirty) continue;
            // An empty cell is stored as no value, as the card's own rows have it.
            const auto v = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
            QSqlQuery& q = row.rowid ? update : insert;
            q.bindValue(QStringLiteral(":sys"), v(row.fields[0]));
            q.bindValue(QStringLiteral(":soft"), v(row.fields[1]));
            q.bindValue(QStringLiteral(":kod"), v(row.fields[2]));
            q.bindValue(QStringLiteral(":softKod"), v(row.fields[3]));
            if (row.rowid) q.bindValue(QStringLiteral(":id"), row.rowid);
            Database::run(q);
            if (!row.rowid) inserted.emplace_back(i, q.lastInsertId().toLongLong());
        }
    });
    for (const auto& [i, rowid] : inserted) rows_[i].rowid = rowid;
    for (Row& row : rows_) row.dirty = false;
}

}  // namespace zelvan
