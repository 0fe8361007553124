#include "core/model/organisation_card.h"

#include <QSqlQuery>
#include <algorithm>

#include "core/base/error.h"
#include "core/model/tdm.h"
#include "core/storage/database.h"

namespace zelvan {

OrganisationCard OrganisationCard::read(const Database& db) {
    OrganisationCard card;
    // The card's rows in the order they were written, each named by the engine's row key.
    forEachRow(db,
               QStringLiteral("select %1, SYS_NAME, SOFT_NAME, KOD_NAME, SOFT_KOD from SORG "
                              "order by %1")
                   .arg(db.dialect().rowKey()),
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

void deleteCardRow(const Database& db, qint64 key) {
    db.exec(QStringLiteral("delete from SORG where %1 = :id").arg(db.dialect().rowKey()),
            {{QStringLiteral(":id"), key}});
}

std::vector<qint64> writeCardRows(const Database& db, const std::vector<CardRowWrite>& rows) {
    std::vector<qint64> inserted;
    db.transaction([&] {
        QSqlQuery update =
            db.prepare(QStringLiteral("update SORG set SYS_NAME = :sys, SOFT_NAME = :soft, "
                                      "KOD_NAME = :kod, SOFT_KOD = :softKod where %1 = :id")
                           .arg(db.dialect().rowKey()));
        QSqlQuery insert =
            db.prepare(QStringLiteral("insert into SORG (SYS_NAME, SOFT_NAME, KOD_NAME, SOFT_KOD) "
                                      "values (:sys, :soft, :kod, :softKod) returning %1")
                           .arg(db.dialect().rowKey()));
        for (const CardRowWrite& row : rows) {
            // An empty cell is stored as no value, as the card's own rows have it.
            const auto v = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
            QSqlQuery& q = row.key ? update : insert;
            q.bindValue(QStringLiteral(":sys"), v(row.fields[0]));
            q.bindValue(QStringLiteral(":soft"), v(row.fields[1]));
            q.bindValue(QStringLiteral(":kod"), v(row.fields[2]));
            q.bindValue(QStringLiteral(":softKod"), v(row.fields[3]));
            if (row.key) q.bindValue(QStringLiteral(":id"), row.key);
            db.run(q);
            if (!row.key) {
                if (!q.next()) throw DatabaseError(QStringLiteral("Рядок картки не записано."));
                inserted.push_back(q.value(0).toLongLong());
                q.finish();
            }
        }
    });
    return inserted;
}

}  // namespace zelvan
