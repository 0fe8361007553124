// The manifest inside an update archive says what the department signed it for: an
// organisation (or any), a period and a creation time. A signed archive for another
// organisation, one whose manifest contradicts its own database, and an old one replayed
// are refused before anything changes; an older period goes only with the user's consent
// to exactly that archive.
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/config/config_file.h"
#include "core/exchange/data_exchange.h"
#include "core/exchange/update_manifest.h"
#include "core/formats/zip_archive.h"
#include "core/model/database_folder.h"
#include "core/model/schema.h"
#include "core/model/tdm.h"
#include "core/storage/sqlite_database.h"
#include "core/trust/signature.h"
#include "support/manifest_fixture.h"
#include "support/printers.h"
#include "support/rar_writer.h"
#include "support/test_files.h"

using namespace zelvan;
using namespace zelvan::test;

TEST(UpdateManifest, ItsTextIsReadBackAndEveryFlawIsNamed) {
    const UpdateManifest made = manifestFor(QStringLiteral("31245"));
    QString why;
    EXPECT_EQ(
        manifestText(made),
        QByteArrayLiteral("Organisation=31245\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00Z\n"));
    ASSERT_EQ(parseManifest(manifestText(made), why), made) << why.toStdString();
    // Windows line ends, spaces and keys of a later version are passed over.
    EXPECT_EQ(
        parseManifest("Organisation = "
                      "any\r\nVersion=2\r\nPeriod=2026-07-01\r\nCreated=2026-12-01T09:00:00Z\r\n",
                      why),
        manifestFor())
        << why.toStdString();

    const struct {
        QByteArray text;
        QString says;
    } flawed[] = {
        {"Period=2026-07-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("немає ключа Organisation")},
        {"Organisation=any\nCreated=2026-12-01T09:00:00Z\n", QStringLiteral("немає ключа Period")},
        {"Organisation=any\nPeriod=2026-07-01\n", QStringLiteral("немає ключа Created")},
        {"Organisation=31245 OR 1\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("кодом організації")},
        {"Organisation=\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("кодом організації")},
        {"Organisation=any\nPeriod=01.07.2026\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00\n",
         QStringLiteral("часом")},
        {"Organisation=any\nPeriod=2026/07/01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-07-01junk\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-07-01T23:59:59\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-02-30\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-7-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=\xD9\xA2"
         "026-07-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("датою РРРР-ММ-ДД")},
        {"Organisation=any\nPeriod=2026-07-01\nCreated=2026-12-01T09:00Z\n",
         QStringLiteral("часом")},
        {"Organisation=any\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00.5Z\n",
         QStringLiteral("часом")},
        {"Organisation=any\nPeriod=2026-07-01\nCreated=2026-12-01T24:00:00Z\n",
         QStringLiteral("часом")},
        {"Organisation=any\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00+02:00\n",
         QStringLiteral("часом")},
        {"Organisation=any\nOrganisation=31245\nPeriod=2026-07-01\nCreated=2026-12-01T09:00:00Z\n",
         QStringLiteral("ключ Organisation записано двічі")},
        {"Organisation any\n", QStringLiteral("ключ=значення")},
        {QByteArray(5000, 'x'), QStringLiteral("завеликий")},
    };
    for (const auto& c : flawed) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        why.clear();
        EXPECT_FALSE(parseManifest(c.text, why));
        EXPECT_TRUE(why.contains(c.says)) << why.toStdString();
    }
}

TEST(UpdateManifest, IsWrittenIntoZipAnd7zArchivesInPlaceOfAnOldOne) {
    QTemporaryDir dir;
    const std::vector<ZipEntry> files{
        {QStringLiteral("zelvan.sqlite"), QByteArray(3000, 'd')},
        {QStringLiteral("Forms/F1.docx"), QByteArrayLiteral("template")},
        {QStringLiteral("ZELVAN-MANIFEST.TXT"), QByteArrayLiteral("Organisation=1\n")}};
    for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::SevenZip}) {
        SCOPED_TRACE(int(format));
        const QString archive = dir.filePath(QStringLiteral("update-%1").arg(int(format)));
        write(archive, writeArchive(files, format));
        putManifestIntoArchive(archive, manifestFor(QStringLiteral("31245")));
        const std::vector<ZipEntry> back = readZip(read(archive), archive);
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(back[0].name, kManifestName);
        EXPECT_EQ(back[0].data, manifestText(manifestFor(QStringLiteral("31245"))));
        EXPECT_EQ(back[1].name, files[0].name);
        EXPECT_EQ(back[1].data, files[0].data);
        EXPECT_EQ(back[2].name, files[1].name);
        EXPECT_EQ(back[2].data, files[1].data);
    }

    // What cannot be written is refused and left as it was.
    const struct {
        const char* name;
        QByteArray bytes;
        QString says;
    } refused[] = {
        {"update.rar", makeRar5({{QStringLiteral("zelvan.sqlite"), QByteArray(10, 'd')}}),
         QStringLiteral("архіву RAR")},
        {"update.zip", QByteArrayLiteral("not an archive at all"),
         QStringLiteral("не є архівом ZIP або 7z")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const QString archive = dir.filePath(QString::fromLatin1(c.name));
        write(archive, c.bytes);
        try {
            putManifestIntoArchive(archive, manifestFor());
            ADD_FAILURE() << "written";
        } catch (const ZelvanError& error) {
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
        }
        EXPECT_EQ(read(archive), c.bytes);
    }
}

namespace {

// The department's keys, made once.
const GeneratedKeys& departmentKeys() {
    static QTemporaryDir dir;
    static const GeneratedKeys keys =
        generateSigningKeys(dir.filePath(QStringLiteral("department")));
    return keys;
}

// A database folder with the demo set (organisation 31245, period from 01.07.2026) and a
// medium for its updates, with the department's key configured unless told otherwise.
struct UpdateTarget {
    QTemporaryDir root;
    ExchangePlaces places;
    QString medium;
    TDM dm;

    explicit UpdateTarget(bool signedOnly = true) {
        places.database = DatabaseLocation(root.filePath(QStringLiteral("db")));
        places.configPath = root.filePath(QStringLiteral("program/Local_Zelvan.ini"));
        createDatabaseFolder(places.database.folder(), true);
        write(places.configPath, "DB_Dir=" + places.database.folder().toUtf8() + "\r\n");
        if (signedOnly) places.updatePubKey = departmentKeys().publicPath;
        medium = mediumFolder(root.filePath(QStringLiteral("usb")), MediumUse::Update);
        dm.pointAt(DatabaseLocation(places.database.folder()));
    }

    // Puts an update on the medium: the demo database with form 101 named `formName`
    // and its period starting on `period`, with the entries given besides, signed by the
    // department.
    void place(const QString& formName, const QDate& period, std::vector<ZipEntry> extra) {
        QTemporaryDir source;
        createDatabaseFolder(source.path(), true);
        const QString path = QDir(source.path()).filePath(kDatabaseFileName);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::OpenExisting);
            db.exec(QStringLiteral("update S_FORM set NAME_FORM = :n where KOD_FORM = 101"),
                    {{QStringLiteral(":n"), formName}});
            db.exec(QStringLiteral("update DANPER set NACHALO = :p"),
                    {{QStringLiteral(":p"), isoDate(period)}});
            db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        extra.emplace_back(QStringLiteral("zelvan.sqlite"), read(path));
        const QString archive = QDir(medium).filePath(QStringLiteral("update.zip"));
        write(archive, writeZip(extra));
        signFile(archive, PrivateKey::load(departmentKeys().privatePath));
    }

    ExchangeOutcome apply(const OlderArchiveConsent& consent = {}) {
        return applyStructureUpdate(dm, places, medium, QDateTime(QDate(2026, 12, 13), QTime(9, 0)),
                                    UserLocale(), {}, consent);
    }

    QString formName() {
        QSqlQuery name =
            dm.db().exec(QStringLiteral("select NAME_FORM from S_FORM where KOD_FORM = 101"));
        return name.next() ? name.value(0).toString() : QString();
    }
    QString config(const QString& key) { return ConfigFile::load(places.configPath).value(key); }
};

}  // namespace

TEST(UpdateManifest, ASignedArchiveForAnotherOrganisationOrWithoutAManifestIsRefused) {
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
        QDate archivePeriod;
        QString says;  // empty: applied
    } cases[] = {
        {"for any organisation", {manifestEntry()}, kDemoPeriod, {}},
        {"for this organisation",
         {manifestEntry(manifestFor(QStringLiteral("31245")))},
         kDemoPeriod,
         {}},
        {"for a code with a leading zero the card has not",
         {manifestEntry(manifestFor(QStringLiteral("031245")))},
         kDemoPeriod,
         QStringLiteral(
             "його підготовлено для організації з кодом 031245, а код Вашої організації 31245")},
        {"for a newer period",
         {manifestEntry(manifestFor(kAnyOrganisation, QDate(2026, 10, 1)))},
         QDate(2026, 10, 1),
         {}},
        {"for another organisation",
         {manifestEntry(manifestFor(QStringLiteral("99999")))},
         kDemoPeriod,
         QStringLiteral(
             "його підготовлено для організації з кодом 99999, а код Вашої організації 31245")},
        {"without a manifest",
         {},
         kDemoPeriod,
         QStringLiteral("немає опису призначення zelvan-manifest.txt")},
        {"with a manifest that is none",
         {{kManifestName, QByteArrayLiteral("Organisation=any\n")}},
         kDemoPeriod,
         QStringLiteral("опис призначення zelvan-manifest.txt не прочитано: немає ключа Period")},
        {"with two manifests",
         {manifestEntry(),
          {QStringLiteral("Zelvan-Manifest.txt"),
           manifestText(manifestFor(QStringLiteral("31245")))}},
         kDemoPeriod,
         QStringLiteral("назва \"Zelvan-Manifest.txt\" трапляється в ньому двічі")},
        {"whose manifest names another period than its database",
         {manifestEntry(manifestFor(kAnyOrganisation, QDate(2026, 10, 1)))},
         kDemoPeriod,
         QStringLiteral("опис призначення називає період з 01.10.2026, а база даних архіву - "
                        "період з 01.07.2026")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateTarget target;
        target.place(QStringLiteral("З оновлення"), c.archivePeriod, c.entries);
        const auto before = treeOf(target.root.path());
        if (c.says.isEmpty()) {
            target.apply();
            EXPECT_EQ(target.formName(), QStringLiteral("З оновлення"));
            // The manifest says what the update was; it is not one of the files it brings.
            EXPECT_EQ(target.config(QStringLiteral("Update_Created")),
                      QStringLiteral("2026-12-01T09:00:00Z"));
            EXPECT_FALSE(fileExistsIgnoringCase(target.places.database.folder(), kManifestName));
            continue;
        }
        try {
            target.apply({.any = true, .confirmed = {}});
            ADD_FAILURE() << "applied";
        } catch (const ZelvanError& error) {
            EXPECT_EQ(dynamic_cast<const OlderArchiveError*>(&error), nullptr);
            EXPECT_TRUE(error.message().contains(c.says)) << error.message().toStdString();
            EXPECT_TRUE(
                error.message().endsWith(QStringLiteral("нічого не змінено."), Qt::CaseInsensitive))
                << error.message().toStdString();
            // The archive is named as it lies on the medium, never by the private copy.
            EXPECT_TRUE(error.message().contains(QStringLiteral("update.zip")))
                << error.message().toStdString();
        }
        EXPECT_EQ(differences(before, treeOf(target.root.path())), "");
    }

    // Without the department's key nothing is signed, and an archive without a manifest
    // goes as before; one with a manifest is still held to it.
    UpdateTarget open(false);
    open.place(QStringLiteral("Без ключа"), kDemoPeriod, {});
    open.apply();
    EXPECT_EQ(open.formName(), QStringLiteral("Без ключа"));
    open.place(QStringLiteral("Чужа"), kDemoPeriod,
               {manifestEntry(manifestFor(QStringLiteral("99999")))});
    EXPECT_THROW(open.apply(), ExchangeError);
    EXPECT_EQ(open.formName(), QStringLiteral("Без ключа"));
}

TEST(UpdateManifest, AnOlderArchiveGoesOnlyWithConsentToExactlyThatOne) {
    const QDate older(2026, 4, 1);
    const UpdateManifest olderManifest = manifestFor(kAnyOrganisation, older);
    UpdateTarget target;
    target.place(QStringLiteral("Старий квартал"), older, {manifestEntry(olderManifest)});
    const auto before = treeOf(target.root.path());

    for (const OlderArchiveConsent& refused :
         {OlderArchiveConsent{}, OlderArchiveConsent{.any = false,
                                 .confirmed = manifestFor(kAnyOrganisation, QDate(2026, 1, 1))}}) {
        try {
            target.apply(refused);
            ADD_FAILURE() << "applied";
        } catch (const OlderArchiveError& error) {
            EXPECT_EQ(
                error.fact(),
                QStringLiteral(
                    "Архів \"update.zip\" підготовлено для періоду з 01.04.2026, а поточний період "
                    "бази даних починається з 01.07.2026."));
            EXPECT_EQ(error.manifest(), olderManifest);
            EXPECT_TRUE(error.question().startsWith(error.fact()));
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("нічого не змінено.")));
        }
        EXPECT_EQ(differences(before, treeOf(target.root.path())), "");
    }
    target.apply({.any = false, .confirmed = olderManifest});
    EXPECT_EQ(target.formName(), QStringLiteral("Старий квартал"));
    EXPECT_EQ(target.config(QStringLiteral("LocPeriod")), QStringLiteral("01.04.2026"));
}

TEST(UpdateManifest, AnArchiveOfThePeriodMadeBeforeTheLastAppliedIsOlder) {
    const QDateTime first(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc());
    const QDateTime second = first.addDays(5);
    UpdateTarget target;
    target.place(QStringLiteral("Друге"), kDemoPeriod,
                 {manifestEntry(manifestFor(kAnyOrganisation, kDemoPeriod, second))});
    target.apply();
    ASSERT_EQ(target.config(QStringLiteral("Update_Created")),
              QStringLiteral("2026-12-06T09:00:00Z"));

    // The first archive of the period, replayed after the second.
    target.place(QStringLiteral("Перше"), kDemoPeriod,
                 {manifestEntry(manifestFor(kAnyOrganisation, kDemoPeriod, first))});
    EXPECT_THROW(target.apply(), OlderArchiveError);
    EXPECT_EQ(target.formName(), QStringLiteral("Друге"));
    // The same archive again is no older than itself.
    target.place(QStringLiteral("Друге знову"), kDemoPeriod,
                 {manifestEntry(manifestFor(kAnyOrganisation, kDemoPeriod, second))});
    target.apply();
    EXPECT_EQ(target.formName(), QStringLiteral("Друге знову"));
}
