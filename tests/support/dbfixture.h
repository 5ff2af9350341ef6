#pragma once
// A fresh database per test, on SQLite or on the throwaway PostgreSQL server.

#include "datastore/merrowinddata.h"
#include "datastore/schema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mwtest {

enum class Backend
{
    SQLite,
    Postgres
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// Creates a new database (the first-run records included) and removes it afterwards.
class TestDatabase
{
public:
    // The current layout, or an older one for tests of upgrades.
    explicit TestDatabase(Backend backend, int layout = mw::Schema::Version);
    ~TestDatabase();
    const mw::DatabaseLocation& location() const { return m_location; }
    bool ok() const { return m_ok; }
    const QString& error() const { return m_error; }
    QString scratchDir() const { return m_dir.path(); } // a temporary directory of the test's own

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    mw::DatabaseLocation m_location;
    bool m_ok = false;
    QString m_error;
};

// A test run once per backend, with a data module open on a fresh database and
// SUPERVISOR as the logged-on user.
class StoreTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement straight on the database (test set-up), values bound.
    void sql(const QString& statement, const QVariantList& binds = {});
    // The single value a select gives.
    QVariant scalar(const QString& statement, const QVariantList& binds = {});

    // Points the settings and the logged-on user's mail at a test mail server (anything with
    // host() and port(): an SmtpServer, say); timeoutSeconds is how long a client waits for its
    // answers. The data module reads its settings again.
    template <class Server> void useSmtp(const Server& server, int timeoutSeconds = 60)
    {
        useSmtp(server.host(), server.port(), timeoutSeconds);
    }
    void useSmtp(const QString& host, quint16 port, int timeoutSeconds);
    // Makes an empty directory for the scanned documents in the test's scratch directory and
    // points the settings at it (documents <ApplicantID>.pdf); the data module reads its
    // settings again. Its path, ending in '/' as the settings have it.
    QString useScanDirectory();

    std::unique_ptr<TestDatabase> m_testDb;
    std::unique_ptr<mw::TMerrowindData> data;
};

// A StoreTest on the demonstration data (its users, groups, requisitions, applicants and
// documents), for tests that work as the demo users do.
class DemoStoreTest : public StoreTest
{
protected:
    void SetUp() override;
    // Logs the demo user on with his password, as the logon window would.
    void logOn(const char* user, const char* password);
};

#define MW_INSTANTIATE_BACKENDS(Suite)                                                                                 \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                          \
                             ::testing::Values(::mwtest::Backend::SQLite, ::mwtest::Backend::Postgres),                \
                             ::mwtest::backendName)

} // namespace mwtest
