/*
 * Builds each test's database, either on SQLite inside the object's temporary directory or as a
 * new database on the shared PostgreSQL cluster. It then opens the data module on it and logs on
 * as supervisor, and drops the PostgreSQL database when the test ends. Creation errors are caught
 * and kept as text, so SetUp can skip when the environment opts out of PostgreSQL, and fail
 * otherwise. DemoStoreTest fills the demo data after the base SetUp. The helpers write settings
 * straight to the database and then have the module read them again.
 */
#include "dbfixture.h"

#include "datastore/createdatabase.h"
#include "demo/demodata.h"
#include "pgcluster.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSqlQuery>

namespace mwtest {

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::SQLite ? "SQLite" : "Postgres";
}

TestDatabase::TestDatabase(Backend backend, int layout)
    : m_backend(backend)
{
    try {
        if (backend == Backend::SQLite) {
            // The SQLite database lives in m_dir, so it is removed along with this object.
            m_location = mw::DatabaseLocation::parse(m_dir.path());
        } else {
            PgCluster& pg = PgCluster::instance();
            const QString url = pg.available() ? pg.createDatabase() : QString();
            // An unavailable cluster, or a createDatabase that yields an empty URL, leaves m_ok
            // false and records the cluster's error.
            if (url.isEmpty()) {
                m_error = QStringLiteral("PostgreSQL is not available: ") + pg.error();
                return;
            }
            m_location = mw::DatabaseLocation::parse(url);
        }
        mw::createDatabase(m_location, layout);
        // Set only after createDatabase returns; a DbError thrown anywhere above leaves m_ok false
        // and keeps its message.
        m_ok = true;
    } catch (const mw::DbError& e) {
        m_error = e.message();
    }
}

TestDatabase::~TestDatabase()
{
    // Only PostgreSQL databases need dropping; an empty URL means none was made.
    if (m_backend == Backend::Postgres && !m_location.url.isEmpty())
        PgCluster::instance().dropDatabase(m_location.url);
}

void StoreTest::SetUp()
{
    m_testDb = std::make_unique<TestDatabase>(GetParam());
    if (!m_testDb->ok()) {
        // Skips only for Postgres when the variable is exactly "1"; every other failure to create
        // the database fails the test.
        if (GetParam() == Backend::Postgres && QProcessEnvironment::systemEnvironment().value(
                                                   QStringLiteral("MERROWIND_TEST_NO_POSTGRES")) == QLatin1String("1"))
            GTEST_SKIP() << m_testDb->error().toStdString();
        FAIL() << m_testDb->error().toStdString();
    }
    data = std::make_unique<mw::TMerrowindData>();
    data->open(m_testDb->location());
    data->ReadSettings();
    ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
}

void StoreTest::TearDown()
{
    // The data module is closed before the database it has open is dropped.
    data.reset();
    m_testDb.reset();
}

void DemoStoreTest::SetUp()
{
    StoreTest::SetUp();
    // A skip or fatal failure only returns from the base SetUp, so it must be checked here before
    // using data.
    if (IsSkipped() || HasFatalFailure())
        return;
    mw::fillDemoData(m_testDb->location(), m_testDb->scratchDir() + QStringLiteral("/docs/"));
    data->ReadSettings();
}

void DemoStoreTest::logOn(const char* user, const char* password)
{
    ASSERT_TRUE(data->CheckUser(QLatin1String(user), QLatin1String(password), true)) << user;
}

void StoreTest::sql(const QString& statement, const QVariantList& binds) { data->database().exec(statement, binds); }

QVariant StoreTest::scalar(const QString& statement, const QVariantList& binds)
{
    QSqlQuery q = data->database().exec(statement, binds);
    // A select that gives no row yields a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

void StoreTest::useSmtp(const QString& host, quint16 port, int timeoutSeconds)
{
    sql(QStringLiteral("UPDATE settings SET SMTPServer = ?, Port = ?, SMTPTimeout = ?"), {host, port, timeoutSeconds});
    data->ReadSettings();
    // Set after ReadSettings, so these are the values left in LoginData.
    data->LoginData.SMTPServer = host;
    data->LoginData.SMTPPort = port;
}

QString StoreTest::useScanDirectory()
{
    const QString dir = m_testDb->scratchDir() + QStringLiteral("/scans/");
    EXPECT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
    sql(QStringLiteral("UPDATE settings SET FileLocation = ?, FileExt = 'pdf'"), {dir});
    data->ReadSettings();
    return dir;
}

} // namespace mwtest
