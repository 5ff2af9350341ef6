// Creating, opening and refusing databases; table and field names; nested units of work.

#include "datastore/createdatabase.h"
#include "datastore/schema.h"
#include "datastore/slicedread.h"
#include "datastore/table.h"
#include "dbfixture.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <utility>

using namespace mw;
using mwtest::Backend;

TEST(Schema, NamesResolveWithoutRegardToCase)
{
    const struct
    {
        const char* name;
        TableId id;
    } cases[] = {{"Applican.DB", TableId::Applicant},        {"applicat.db", TableId::Application},
                 {"Request.db", TableId::Request},           {"EMail.DB", TableId::EMail},
                 {"Userset.db", TableId::UserSet},           {"Security.db", TableId::Security},
                 {"\"JobPosting.db\"", TableId::JobPosting}, {"idnum", TableId::IDNum}};
    for (const auto& c : cases) {
        const TableDef* t = Schema::find(QLatin1String(c.name));
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->id, c.id) << c.name;
    }
    EXPECT_EQ(Schema::find(QStringLiteral("Nothing.db")), nullptr);
    EXPECT_GE(Schema::table(TableId::Applicant).fieldIndex(QStringLiteral("NotReHireExpires")), 0);
    EXPECT_GE(Schema::table(TableId::UserSet).fieldIndex(QStringLiteral("Mainuser")), 0);
    EXPECT_GE(Schema::table(TableId::UserSet).fieldIndex(QStringLiteral("userid")), 0);
    EXPECT_GE(Schema::table(TableId::Request).fieldIndex(QStringLiteral("JobpostingID")), 0);
}

class DatabaseTest : public mwtest::StoreTest
{
};

TEST_P(DatabaseTest, NewDatabaseHoldsTheFirstRunRecords)
{
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM settings")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), 1);
    // The supervisor logged on in SetUp with the empty password and got profile 0 with every right.
    EXPECT_EQ(data->LoginData.UserID, QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(data->LoginData.SecurityID, 0);
    EXPECT_TRUE(data->SecurityData.Supervisor);
    for (bool TSecurityData::*flag : TSecurityData::flags())
        EXPECT_TRUE(data->SecurityData.*flag);
}

// The one table of rights: each flag is loaded from its own field of the profile, and
// every field of the profile table but the name and number is one of them.
TEST_P(DatabaseTest, EachRightIsLoadedFromItsOwnField)
{
    QStringList fields;
    for (const FieldDef& f : Schema::table(TableId::Security).fields)
        fields << f.name;
    QStringList rights{QStringLiteral("Security"), QStringLiteral("SecurityID")};
    for (const SecurityRight& r : TSecurityData::rights())
        rights << QLatin1String(r.field);
    fields.sort();
    rights.sort();
    EXPECT_EQ(fields, rights);

    sql(QStringLiteral("INSERT INTO security_profiles (SecurityID, Security) VALUES (7, 'One Right')"));
    for (const SecurityRight& only : TSecurityData::rights()) {
        SCOPED_TRACE(only.field);
        for (const SecurityRight& r : TSecurityData::rights())
            sql(QStringLiteral("UPDATE security_profiles SET %1 = ? WHERE SecurityID = 7").arg(QLatin1String(r.field)),
                {r.member == only.member});
        data->LoadSecurity(7);
        for (const SecurityRight& r : TSecurityData::rights())
            EXPECT_EQ(data->SecurityData.*r.member, r.member == only.member) << r.field;
    }
}

TEST_P(DatabaseTest, OpeningRefusesWhatIsNotACompleteDatabase)
{
    // A missing table is named; nothing else is touched.
    sql(QStringLiteral("DROP TABLE restrict_list"));
    data->close();
    TMerrowindData other;
    try {
        other.open(m_testDb->location());
        FAIL() << "opened a database without its restrict table";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Restrict.db"))) << e.message().toStdString();
    }
    EXPECT_FALSE(other.isOpen());
}

TEST_P(DatabaseTest, OpeningRefusesALayoutFromANewerVersion)
{
    sql(QStringLiteral("UPDATE mw_meta SET value = ? WHERE name = ?"),
        {QString::number(Schema::Version + 1), QStringLiteral("schema_version")});
    data->close();
    TMerrowindData other;
    EXPECT_THROW(other.open(m_testDb->location()), DbError);
}

// Nested units of work: an inner one that fails takes back only its own changes.
class TransactionTest : public mwtest::StoreTest
{
protected:
    void add(const QString& id)
    {
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"), {id, QStringLiteral("N")});
    }
    QStringList applicants()
    {
        QSqlQuery q = data->database().exec(QStringLiteral("SELECT ApplicantID FROM applicants ORDER BY ApplicantID"));
        QStringList ids;
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    }
};

// Rows copied in many at once arrive as they were, whatever their texts hold; a
// copy the table refuses stores none of its rows.
TEST_P(TransactionTest, CopiedRowsArriveWhateverTheirTextsHold)
{
    Database& db = data->database();
    const QStringList names = {QStringLiteral("tab\there"),
                               QStringLiteral("line\nend\r\nand"),
                               QStringLiteral("back\\slash \\N"),
                               QStringLiteral("Zoë Ærø 名前"),
                               QStringLiteral("\\"),
                               QString()};
    QList<QVariantList> rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append({QStringLiteral("C%1").arg(i), names.at(i).isNull() ? QVariant() : QVariant(names.at(i)),
                     i % 2 == 0, QDate(2026, 1, int(i) + 1)});
    const QStringList columns = {QStringLiteral("ApplicantID"), QStringLiteral("Name"), QStringLiteral("RIF"),
                                 QStringLiteral("PurgeDate")};
    db.copyRows(QStringLiteral("applicants"), columns, rows);
    QSqlQuery q = db.exec(QStringLiteral("SELECT Name, RIF, PurgeDate FROM applicants ORDER BY ApplicantID"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).isNull(), names.at(i).isNull()) << i;
        EXPECT_EQ(q.value(0).toString(), names.at(i)) << i;
        EXPECT_EQ(q.value(1).toInt(), i % 2 == 0 ? 1 : 0) << i;
        EXPECT_EQ(q.value(2).toString(), QDate(2026, 1, int(i) + 1).toString(Qt::ISODate)) << i;
    }
    EXPECT_FALSE(q.next());

    // A key already there: the copy fails, and its transaction keeps none of it.
    {
        Transaction t(db);
        try {
            db.copyRows(QStringLiteral("applicants"), columns,
                        {{QStringLiteral("D1"), QStringLiteral("New"), false, QVariant()},
                         {QStringLiteral("C0"), QStringLiteral("Again"), false, QVariant()}});
            FAIL() << "a second applicant C0 was copied in";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isKeyViolation()) << e.message().toStdString();
        }
    }
    EXPECT_EQ(applicants().size(), names.size());
    if (GetParam() == Backend::Postgres) { // which cannot hold a NUL in a text
        EXPECT_THROW(db.copyRows(QStringLiteral("applicants"), columns,
                                 {{QStringLiteral("N1"), QStringLiteral("nul\0inside"), false, QVariant()}}),
                     DbError);
    }
    // The connection is fit for more after a failed copy.
    add(QStringLiteral("E"));
    EXPECT_EQ(applicants().size(), names.size() + 1);
}

// A read in slices gives the rows of one read in its order, however small the
// slices and however many rows share a part of the key; rows written between
// slices are read when the key places them after the last one read.
TEST_P(TransactionTest, ASlicedReadGivesTheRowsOfOneRead)
{
    Database& db = data->database();
    QList<QVariantList> rows;
    for (int i = 0; i < 23; ++i)
        rows.append({QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                     i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("Name %1").arg(i % 3)), i % 2});
    db.copyRows(QStringLiteral("applicants"),
                {QStringLiteral("ApplicantID"), QStringLiteral("Name"), QStringLiteral("RIF")}, rows);
    const QStringList key = {QStringLiteral("COALESCE(Name, '')"), QStringLiteral("ApplicantID")};
    const auto whole = [&] {
        QStringList ids;
        QSqlQuery q = db.exec(QStringLiteral("SELECT ApplicantID FROM applicants WHERE RIF = ? ORDER BY ") +
                                  key.join(QStringLiteral(", ")),
                              {1});
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    };
    const QStringList expected = whole();
    ASSERT_EQ(expected.size(), 11);
    for (int size : {1, 2, 5, 11, 100}) {
        SCOPED_TRACE(size);
        SlicedRead read(db, QStringLiteral("SELECT ApplicantID, Name FROM applicants"), QStringLiteral("RIF = ?"), {1},
                        key);
        read.setSliceRows(size);
        EXPECT_EQ(read.record().indexOf(QStringLiteral("Name")), 1);
        QStringList ids;
        while (read.next())
            ids << read.value(QStringLiteral("ApplicantID")).toString();
        EXPECT_EQ(ids, expected);
        EXPECT_FALSE(read.next());
    }
    // Between slices: a row before the last one read is not seen, one after it is.
    SlicedRead read(db, QStringLiteral("SELECT ApplicantID FROM applicants"), QString(), {},
                    {QStringLiteral("ApplicantID")});
    read.setSliceRows(2);
    ASSERT_TRUE(read.next());
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.value(0).toString(), QStringLiteral("A01"));
    add(QStringLiteral("A00a"));
    add(QStringLiteral("Z"));
    QStringList rest;
    while (read.next())
        rest << read.value(0).toString();
    EXPECT_EQ(rest.size(), 22);
    EXPECT_FALSE(rest.contains(QStringLiteral("A00a")));
    EXPECT_EQ(rest.last(), QStringLiteral("Z"));
}

TEST_P(TransactionTest, AFailingInnerUnitLeavesTheOuterOneCommittable)
{
    Database& db = data->database();
    {
        Transaction outer(db);
        add(QStringLiteral("A"));
        {
            Transaction inner(db);
            EXPECT_EQ(db.transactionDepth(), 2);
            add(QStringLiteral("C")); // taken back with the failing line
            try {
                add(QStringLiteral("A"));
                FAIL() << "a second applicant A was inserted";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.isKeyViolation()) << e.message().toStdString();
            }
        } // not committed: back to the savepoint
        EXPECT_EQ(db.transactionDepth(), 1);
        // On PostgreSQL the failed statement no longer blocks the transaction.
        add(QStringLiteral("B"));
        outer.commit();
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_EQ(applicants(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // The same through the table: a key violation on post inside an outer unit.
    TTable& t = data->ApplicantTable;
    t.refresh();
    {
        Transaction outer(db);
        add(QStringLiteral("D"));
        t.append();
        t.setValue(QStringLiteral("ApplicantID"), QStringLiteral("B"));
        EXPECT_THROW(t.post(), DbError);
        t.cancel();
        add(QStringLiteral("E"));
        outer.commit();
    }
    EXPECT_EQ(applicants(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("E")}));
}

TEST_P(TransactionTest, InnerCommitsAreTakenBackWithTheOuterUnit)
{
    Database& db = data->database();
    {
        Transaction outer(db);
        add(QStringLiteral("A"));
        {
            Transaction middle(db);
            add(QStringLiteral("B"));
            {
                Transaction inner(db);
                add(QStringLiteral("C"));
                inner.commit();
            }
            {
                Transaction inner(db); // the same depth again, after the first was released
                add(QStringLiteral("D"));
            }
            middle.commit();
        }
        EXPECT_EQ(applicants(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        {
            Transaction middle(db);
            add(QStringLiteral("E"));
            {
                Transaction inner(db);
                add(QStringLiteral("F"));
                inner.commit();
            }
        } // the middle level takes its committed inner level back with it
        EXPECT_EQ(applicants(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    } // the outer one is never committed
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_TRUE(applicants().isEmpty());

    // Afterwards a new unit starts from the beginning.
    Transaction again(db);
    add(QStringLiteral("G"));
    again.commit();
    EXPECT_EQ(applicants(), QStringList{QStringLiteral("G")});
}

MW_INSTANTIATE_BACKENDS(DatabaseTest);
MW_INSTANTIATE_BACKENDS(TransactionTest);

TEST(DatabaseLocation, MissingDirectoryOrDatabaseIsNamedAndNothingIsCreated)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nowhere"));
    TMerrowindData data;
    try {
        data.open(DatabaseLocation::parse(missing));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nowhere"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    try {
        data.open(DatabaseLocation::parse(dir.path()));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("merrowind.db"))) << e.message().toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "opening must not create a database";
}

// Another account of the shared folder plants a link where a file of the database
// will be made: nothing is opened through it, the message names the file, and the
// link's target is never made.
TEST(DatabaseLocation, APlantedLinkBesideTheDatabaseIsNeverFollowed)
{
    for (const char* planted : {"merrowind-beats.db", "merrowind-beats.db-journal", "merrowind.db-journal"}) {
        SCOPED_TRACE(planted);
        mwtest::TestDatabase db(mwtest::Backend::SQLite);
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("victim.db"));
        const QString link = QDir(db.location().directory).filePath(QLatin1String(planted));
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        TMerrowindData data;
        try {
            data.open(db.location());
            data.sessions().beatOf(1); // the heartbeats beside the database are read
            ADD_FAILURE() << "opened through the link";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(planted))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("symbolic link"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target)) << "the link's target was made";
    }
}

// In a folder shared by one group (umask 002) every HR account may write the files
// the program makes there; a private user's (umask 077) stay his own. The
// heartbeats' file follows the database file's permissions.
TEST(DatabaseLocation, TheFilesBesideTheDatabaseFollowTheUmask)
{
    const mode_t kept = ::umask(022);
    for (const auto& [mask, mode] : {std::pair{mode_t(002), mode_t(0664)}, std::pair{mode_t(077), mode_t(0600)}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        QTemporaryDir dir;
        const DatabaseLocation loc = DatabaseLocation::parse(dir.path());
        createDatabase(loc);
        TMerrowindData data;
        data.open(loc);
        data.sessions().beatOf(1);
        for (const char* file : {"merrowind.db", "merrowind-beats.db"}) {
            struct stat st = {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QLatin1String(file))).constData(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, mode) << file;
        }
    }
    ::umask(kept);
}

TEST(DatabaseLocation, EnvironmentThenWorkingDirectory)
{
    qputenv("MERROWIND_DATABASE", "postgresql://hr@db.example:5433/merrowind");
    DatabaseLocation loc = DatabaseLocation::resolve(QStringLiteral("/work/dir"));
    EXPECT_EQ(loc.dialect, Dialect::PostgreSQL);
    qputenv("MERROWIND_DATABASE", "\\\\server\\share\\hr");
    loc = DatabaseLocation::resolve(QStringLiteral("/work/dir"));
    EXPECT_EQ(loc.dialect, Dialect::SQLite);
    EXPECT_EQ(loc.directory, QStringLiteral("//server/share/hr"));
    qunsetenv("MERROWIND_DATABASE");
    loc = DatabaseLocation::resolve(QStringLiteral("/work/dir"));
    EXPECT_EQ(loc.directory, QStringLiteral("/work/dir"));
}

TEST(DatabaseLocation, CreatingOverAnExistingDatabaseIsRefused)
{
    QTemporaryDir dir;
    const DatabaseLocation loc = DatabaseLocation::parse(dir.path());
    createDatabase(loc);
    EXPECT_THROW(createDatabase(loc), DbError);
    TMerrowindData data;
    EXPECT_NO_THROW(data.open(loc));
}

// Messages quote an address with its password masked, whatever the address holds.
TEST(DatabaseLocation, MessagesMaskThePassword)
{
    const struct
    {
        const char* address;
        const char* shown;
    } cases[] = {
        {"postgresql://hr:s3cret@db.example:5433/merrowind", "postgresql://hr:***@db.example:5433/merrowind"},
        {"POSTGRES://hr:s3cret@db.example/merrowind", "POSTGRES://hr:***@db.example/merrowind"},
        {"postgresql://hr:s3@c:r/e?t@db.example/merrowind", "postgresql://hr:***@db.example/merrowind"},
        {"postgresql://hr:s3cret@", "postgresql://hr:***@"},
        {"postgresql:hr:s3cret@db.example", "postgresql:hr:***@db.example"},
        {"postgresql://db.example/merrowind?user=hr&password=s3cret&sslmode=require",
         "postgresql://db.example/merrowind?user=hr&password=***&sslmode=require"},
        {"postgresql://db.example/merrowind?Password=s3@cret", "postgresql://db.example/merrowind?Password=***"},
        // nothing to mask
        {"postgresql://hr@db.example:5433/merrowind", "postgresql://hr@db.example:5433/merrowind"},
        {"postgresql://hr:@db.example/merrowind", "postgresql://hr:@db.example/merrowind"},
        {"postgresql://db.example:5433/merrowind", "postgresql://db.example:5433/merrowind"},
        {"/srv/hr:s3cret@data", "/srv/hr:s3cret@data"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskedAddress(QLatin1String(c.address)), QLatin1String(c.shown)) << c.address;
        EXPECT_EQ(DatabaseLocation::parse(QLatin1String(c.address)).describe().contains(QLatin1String("s3")),
                  QByteArray(c.shown).contains("s3"))
            << c.address;
    }
}

TEST(DatabaseLocation, AnAddressThatCannotBeUsedIsNamedWithoutItsPassword)
{
    for (const char* address : {"postgresql://hr:s3cret@", "postgresql://hr:s3@cret@127.0.0.1:1/merrowind"}) {
        TMerrowindData data;
        try {
            data.open(DatabaseLocation::parse(QLatin1String(address)));
            ADD_FAILURE() << address;
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("hr:***@"))) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QStringLiteral("s3"))) << e.message().toStdString();
        }
    }
}
