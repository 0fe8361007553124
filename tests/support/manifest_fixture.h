#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "core/exchange/update_manifest.h"
#include "core/formats/zip_archive.h"

namespace zelvan::test {

// The demo database's period starts on 1 July 2026.
inline const QDate kDemoPeriod{2026, 7, 1};

// A manifest made on 1 December 2026 at 09:00 UTC, unless told otherwise.
inline UpdateManifest manifestFor(
    const QString& organisation = kAnyOrganisation, const QDate& period = kDemoPeriod,
    const QDateTime& created = QDateTime(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc())) {
    return {organisation, period, created};
}

// The manifest as the entry of an update archive.
inline ZipEntry manifestEntry(const UpdateManifest& manifest = manifestFor()) {
    return {kManifestName, manifestText(manifest)};
}

}  // namespace zelvan::test
