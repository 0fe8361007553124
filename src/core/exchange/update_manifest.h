#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "core/exchange/exchange_error.h"

namespace zelvan {

// What an update archive is for, written by the department into the archive itself, so
// that the archive's signature covers it: the organisation (its code, or any), the start
// of the period whose forms the archive brings, and when it was made. An archive the
// department once signed for another organisation or an earlier period is thus never
// taken for the one expected now.
//
// The text is UTF-8 "key=value" lines, at the archive's root under kManifestName:
//   Organisation=31245        (or "Organisation=any")
//   Period=2026-07-01
//   Created=2026-12-13T09:00:00Z
inline const QString kManifestName = QStringLiteral("zelvan-manifest.txt");
inline const QString kAnyOrganisation = QStringLiteral("any");

struct UpdateManifest {
    QString organisation;  // the organisation's code in digits, or "any"
    QDate periodStart;
    QDateTime created;  // UTC, to the second

    bool forAnyOrganisation() const { return organisation == kAnyOrganisation; }
    bool operator==(const UpdateManifest&) const = default;
};

QByteArray manifestText(const UpdateManifest& manifest);

// Reads a manifest's text; empty, with `why` telling what is wrong, when it is not one.
std::optional<UpdateManifest> parseManifest(const QByteArray& text, QString& why);

// Writes the manifest into a ZIP or 7z archive, in place of one the archive holds at
// its root: the archive is written anew beside itself and takes its name only whole. A
// RAR archive cannot be written and is refused. Throws ZelvanError naming the archive.
void putManifestIntoArchive(const QString& archivePath, const UpdateManifest& manifest);

// What the database the update would go into says of itself.
struct ManifestTarget {
    QString organisation;                  // the user's organisation code; empty when not known yet
    std::optional<QDate> currentPeriod;    // the start of the database's period now
    std::optional<QDate> archivePeriod;    // the start of the period of the archive's own database
    std::optional<QDateTime> lastCreated;  // when the last update applied here was made
};

// An archive made for an older period than the database's, or earlier than the update
// of this period applied last: applied only when the user confirms exactly this
// manifest (or, on the command line, allows any older archive).
class OlderArchiveError : public ExchangeError {
  public:
    OlderArchiveError(const QString& fact, UpdateManifest manifest);
    // What is older than what, one sentence.
    const QString& fact() const { return fact_; }
    // The window's question.
    QString question() const;
    const UpdateManifest& manifest() const { return manifest_; }

  private:
    QString fact_;
    UpdateManifest manifest_;
};

// Which older archive the user allowed.
struct OlderArchiveConsent {
    bool any = false;  // every older archive (the command line's --allow-older)
    std::optional<UpdateManifest> confirmed;  // the one whose question the user answered "Так"
};

// Checks an archive's manifest against the database: throws ExchangeError (via
// `refused`, which words the refusal of the archive) for another organisation or a
// manifest that contradicts the archive's own database, OlderArchiveError for an older
// archive the user did not allow.
void checkManifest(const UpdateManifest& manifest, const ManifestTarget& target,
                   const QString& archiveName, const OlderArchiveConsent& consent,
                   const std::function<ExchangeError(const QString&)>& refused);

}  // namespace zelvan
