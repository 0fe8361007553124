#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace zelvan {

class Database;
struct TableDef;

// An organisation a department takes data sets from: its code (the values' KOD_OBJ), its
// name, and the raw Ed25519 public key its data sets are signed with (none when the
// department runs without keys).
struct RegisteredOrganisation {
    qint64 code = 0;
    QString name = {};
    QByteArray publicKey = {};
    QString added = {};  // when it was registered (ISO 8601)
    bool operator==(const RegisteredOrganisation&) const = default;
};

// The department's registry of organisations lives beside the reporting tables of its
// database; an organisation's own database has none. Made where it is missing.
void ensureOrganisationRegistry(const Database& db);
// The registry's table, as a copy of a department's database carries it.
const TableDef& organisationRegistryTable();

// Registers an organisation; ZelvanError, with nothing changed, when its code is taken.
void registerOrganisation(const Database& db, const RegisteredOrganisation& organisation);

// Every registered organisation, by code.
std::vector<RegisteredOrganisation> registeredOrganisations(const Database& db);

// Removes the organisation from the registry (its values stay); false when it was not
// registered.
bool unregisterOrganisation(const Database& db, qint64 code);

}  // namespace zelvan
