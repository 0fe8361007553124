#include "core/exchange/update_manifest.h"

#include <QRegularExpression>
#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include "core/formats/zip_archive.h"
#include "core/os/files.h"

namespace zelvan {

namespace {

const QString kOrganisationKey = QStringLiteral("Organisation");
const QString kPeriodKey = QStringLiteral("Period");
const QString kCreatedKey = QStringLiteral("Created");
// A manifest is three short lines; anything much longer is not one.
constexpr qsizetype kManifestLimit = 4096;
// The largest archive the signing command rewrites in memory.
constexpr qint64 kSignedArchiveLimit = qint64(2) << 30;

bool isCode(const QString& text) {
    if (text.isEmpty() || text.size() > 18) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString shownDate(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
QString shownTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Codes are texts: "031245" names another organisation than "31245" unless the card's
// code is written so too.
bool sameCode(const QString& a, const QString& b) {
    return a.trimmed() == b.trimmed();
}

// Exactly "YYYY-MM-DD" in ASCII digits, a real date.
std::optional<QDate> strictDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Exactly "YYYY-MM-DDTHH:MM:SSZ" in ASCII digits, a real time in UTC.
std::optional<QDateTime> strictUtcTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const std::optional<QDate> date = strictDate(match.captured(1));
    const QTime time(match.capturedView(2).toInt(), match.capturedView(3).toInt(),
                     match.capturedView(4).toInt());
    if (!date || !time.isValid()) return std::nullopt;
    return QDateTime(*date, time, Qt::UTC);
}

}  // namespace

QByteArray manifestText(const UpdateManifest& manifest) {
    return (kOrganisationKey + u'=' + manifest.organisation + QStringLiteral("\n") + kPeriodKey +
            u'=' + manifest.periodStart.toString(Qt::ISODate) + QStringLiteral("\n") + kCreatedKey +
            u'=' + manifest.created.toUTC().toString(Qt::ISODate) + QStringLiteral("\n"))
        .toUtf8();
}

std::optional<UpdateManifest> parseManifest(const QByteArray& text, QString& why) {
    if (text.size() > kManifestLimit) {
        why = QStringLiteral("він завеликий");
        return std::nullopt;
    }
    UpdateManifest manifest;
    bool organisation = false, period = false, created = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype equals = line.indexOf('=');
        const QString key = QString::fromUtf8(line.left(equals)).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (equals < 0) {
            why = QStringLiteral("рядок \"%1\" не має вигляду ключ=значення")
                      .arg(QString::fromUtf8(line).left(40));
            return std::nullopt;
        }
        // Every key once: a second line could say something else than the first.
        const auto once = [&](bool& seen) {
            if (seen) why = QStringLiteral("ключ %1 записано двічі").arg(key);
            seen = true;
            return why.isEmpty();
        };
        if (key == kOrganisationKey) {
            if (!once(organisation)) return std::nullopt;
            if (value != kAnyOrganisation && !isCode(value)) {
                why = QStringLiteral("%1 має бути кодом організації або \"any\", а не \"%2\"")
                          .arg(key, value.left(40));
                return std::nullopt;
            }
            manifest.organisation = value;
        } else if (key == kPeriodKey) {
            if (!once(period)) return std::nullopt;
            manifest.periodStart = strictDate(value).value_or(QDate());
            if (!manifest.periodStart.isValid()) {
                why = QStringLiteral("%1 має бути датою РРРР-ММ-ДД, а не \"%2\"")
                          .arg(key, value.left(40));
                return std::nullopt;
            }
        } else if (key == kCreatedKey) {
            if (!once(created)) return std::nullopt;
            manifest.created = strictUtcTime(value).value_or(QDateTime());
            if (!manifest.created.isValid()) {
                why = QStringLiteral("%1 має бути часом РРРР-ММ-ДДTГГ:ХХ:ССZ, а не \"%2\"")
                          .arg(key, value.left(40));
                return std::nullopt;
            }
            manifest.created = manifest.created.toUTC();
        }
        // Keys of a later version are passed over: they can only add to what is checked.
    }
    for (const auto& [seen, key] :
         {std::pair{organisation, kOrganisationKey}, std::pair{period, kPeriodKey},
          std::pair{created, kCreatedKey}}) {
        if (!seen) {
            why = QStringLiteral("немає ключа %1").arg(key);
            return std::nullopt;
        }
    }
    return manifest;
}

void putManifestIntoArchive(const QString& archivePath, const UpdateManifest& manifest) {
    const QString shown = QDir::toNativeSeparators(archivePath);
    const QByteArray bytes = readRegularFile(archivePath, kSignedArchiveLimit, Links::Followed);
    // The kind is told by the content, as the program reads it.
    ArchiveFormat format;
    if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        format = ArchiveFormat::Zip;
    else if (bytes.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6)))
        format = ArchiveFormat::SevenZip;
    else if (bytes.startsWith("Rar!"))
        throw ZelvanError(QStringLiteral("До архіву RAR \"%1\" опис призначення дописати не можна: "
                                         "зберіть архів ZIP або 7z.")
                              .arg(shown));
    else
        throw ZelvanError(QStringLiteral("Файл \"%1\" не є архівом ZIP або 7z.").arg(shown));
    std::vector<ZipEntry> entries = readZip(bytes, shown);
    std::erase_if(entries, [](const ZipEntry& entry) {
        return entry.name.compare(kManifestName, Qt::CaseInsensitive) == 0;
    });
    entries.insert(entries.begin(), ZipEntry(kManifestName, manifestText(manifest)));
    writeFileAtomically(archivePath, writeArchive(entries, format));
}

OlderArchiveError::OlderArchiveError(const QString& fact, UpdateManifest manifest)
    : ExchangeError(fact + QStringLiteral(" Старіший архів застосовується лише з підтвердженням "
                                          "користувача; нічого не змінено.")),
      fact_(fact),
      manifest_(std::move(manifest)) {}

QString OlderArchiveError::question() const {
    return fact_ + QStringLiteral(
                       " Застосувати цей старіший архів? Дані бази буде замінено даними архіву.");
}

void checkManifest(const UpdateManifest& manifest, const ManifestTarget& target,
                   const QString& archiveName, const OlderArchiveConsent& consent,
                   const std::function<ExchangeError(const QString&)>& refused) {
    if (!manifest.forAnyOrganisation() && !target.organisation.trimmed().isEmpty() &&
        !sameCode(manifest.organisation, target.organisation))
        throw refused(
            QStringLiteral(
                "його підготовлено для організації з кодом %1, а код Вашої організації %2")
                .arg(manifest.organisation, target.organisation.trimmed()));
    if (target.archivePeriod && *target.archivePeriod != manifest.periodStart)
        throw refused(QStringLiteral(
                          "опис призначення називає період з %1, а база даних архіву - період з %2")
                          .arg(shownDate(manifest.periodStart), shownDate(*target.archivePeriod)));

    QString older;
    if (target.currentPeriod && manifest.periodStart < *target.currentPeriod)
        older = QStringLiteral(
                    "Архів \"%1\" підготовлено для періоду з %2, а поточний період бази даних "
                    "починається з %3.")
                    .arg(archiveName, shownDate(manifest.periodStart),
                         shownDate(*target.currentPeriod));
    else if (target.currentPeriod && manifest.periodStart == *target.currentPeriod &&
             target.lastCreated && manifest.created < *target.lastCreated)
        older = QStringLiteral(
                    "Архів \"%1\" створено %2, раніше за архів цього ж періоду, застосований "
                    "останнім (створений %3).")
                    .arg(archiveName, shownTime(manifest.created), shownTime(*target.lastCreated));
    if (older.isEmpty() || consent.any || consent.confirmed == manifest) return;
    throw OlderArchiveError(older, manifest);
}

}  // namespace zelvan
