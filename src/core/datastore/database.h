#pragma once
// The connection to the shared database: where it is, opening it, checking its
// tables, creating a new one, running parameterized statements, transactions.
// Other running copies share the database: a statement that finds it held waits
// (a bounded time, in short random steps) and then fails; a transaction never
// stays open behind a failed commit.

#include "datastore/schema.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <QVariant>
#include <sys/types.h>

#include <memory>
#include <stdexcept>

namespace mw {

// The error a failing table operation or statement raises. The message is what
// the user is shown.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& message, const QString& code = QString())
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_code(code)
    {
    }
    const QString& message() const { return m_message; }
    // The database's own error code, when the error came from the database.
    const QString& code() const { return m_code; }
    // A unique key or index was violated.
    bool isKeyViolation() const;

private:
    QString m_message;
    QString m_code;
};

enum class Dialect
{
    SQLite,
    PostgreSQL
};

// A database address as messages quote it: the password of a postgresql:// or
// postgres:// address (also a malformed one) shown as "***", in the user part
// ("postgresql://user:***@host:5432/name") and in a "password=" parameter. Any
// other text is given back as it is.
QString maskedAddress(const QString& address);

// Where the database is: a directory holding the SQLite file, or a PostgreSQL URL.
struct DatabaseLocation
{
    Dialect dialect = Dialect::SQLite;
    QString directory; // SQLite
    QString url;       // PostgreSQL, "postgresql://user:password@host:port/name"

    QString describe() const;                            // for messages: the password masked
    QString sqliteFile() const;                          // directory + the file name
    static DatabaseLocation parse(const QString& value); // a directory or a postgresql:// URL

    // The database named Merrowind: MERROWIND_DATABASE in the environment, else
    // the machine-wide settings store, else the working directory.
    static DatabaseLocation resolve(const QString& workingDirectory);
};

// Why the SQLite database file (or its journal, or the files of its write-ahead log)
// may not be opened: one of them is a symbolic link, a directory or not a regular
// file, which another account of the shared folder may have planted. Empty when
// each is a regular file or not there.
QString sqliteFilesFault(const QString& file);
// Makes an empty file at path that was not there, without following a link, with
// mode less the user's umask. False (errno set) when it cannot.
bool createSharedFile(const QString& path, mode_t mode);

class Database
{
public:
    static constexpr const char* SQLiteFileName = "merrowind.db";
    // SQLite: the file beside it holding the running copies' heartbeats
    // (datastore/sessions.h), on connections of their own.
    static constexpr const char* BeatsFileName = "merrowind-beats.db";

    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database and checks that all eleven tables are there with
    // their fields. Raises DbError naming what is wrong.
    void open(const DatabaseLocation& location);
    // Makes a new, empty database at the location (tables only, no records) with
    // the layout given (the current one unless a test wants an older one).
    // Refuses when the location already holds one.
    void create(const DatabaseLocation& location, int layout = Schema::Version);
    // Opens a database of this or an older layout, for upgrading it: only the
    // layout version is checked (a newer one is refused).
    void openForUpgrade(const DatabaseLocation& location);
    void close();
    bool isOpen() const;

    Dialect dialect() const { return m_location.dialect; }
    const DatabaseLocation& location() const { return m_location; }
    QSqlDatabase& connection() { return m_db; }

    // Runs one statement with bound values (positional "?" placeholders).
    // Raises DbError with the database's message on failure. A select's rows are
    // all read before it returns, so nothing stays open in the database: the query
    // may be walked while other statements run and other copies commit. For long
    // results read in pieces, use execCached.
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // The same, through a prepared statement kept for the connection's lifetime:
    // for statements run many times. The returned query is valid until the
    // same text is run again. Its rows stream: read them, or finish() it, before
    // running another statement (PostgreSQL hands them over one by one and drops
    // the rest; on SQLite an unfinished one keeps the database held for reading).
    QSqlQuery& execCached(const QString& sql, const QVariantList& binds = {});
    // The same for a loop that runs a few statements a great many times: prepared
    // once, the statement is then run without looking its text up again.
    QSqlQuery& prepareCached(const QString& sql);
    QSqlQuery& execPrepared(QSqlQuery& prepared, const QVariantList& binds);

    // A write statement run a great many times in a row (the import's, once per
    // line): prepared once for the connection's life, run with its values (texts,
    // flags, whole numbers, days; a null value is NULL), giving the rows changed.
    // On SQLite it goes to the engine straight, without the Qt layer's cost per
    // value; failures raise DbError as exec does.
    class Repeated;
    Repeated& prepareRepeated(const QString& sql);
    int execRepeated(Repeated& statement, const QVariantList& binds);

    // Many rows into a table at once (PostgreSQL: one COPY; SQLite: a prepared
    // insert per row). Each row is values in the columns' order; a null value is
    // NULL. Raises DbError as exec does; inside a transaction, a failure leaves
    // it to be taken back.
    void copyRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows);

    // Converts a value into the form stored in the database: flags as 0/1,
    // days as yyyy-mm-dd text.
    static QVariant toStorage(const QVariant& v);

    int schemaVersion();
    // The code of the DbError that refuses a database of an older layout.
    static constexpr const char* OlderLayoutCode = "MW-OLDER-LAYOUT";
    bool tableExists(const QString& sqlName);
    // A field's column as CREATE TABLE and ALTER TABLE ... ADD COLUMN take it.
    QString columnDdl(const FieldDef& f, bool keyField) const;

    // Transactions, nested. The outermost begin/commit/rollback are the database's
    // own; a begin inside one sets a savepoint (mw_sp_<depth>), whose commit keeps
    // its changes for the outer transaction to commit or take back, and whose
    // rollback takes back only the changes made since, leaving the outer
    // transaction alive and committable (on PostgreSQL also after a failed
    // statement). Each commit or rollback ends the innermost level.
    // On PostgreSQL our transactions read committed data whatever the server's
    // default isolation. A commit of the outermost level that fails (the
    // database stayed held past the wait, or on PostgreSQL a statement of the
    // transaction had failed) takes the whole transaction back and raises
    // DbError "The changes were not saved ..."; the connection is then out of
    // any transaction and transactionDepth() is 0.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_txDepth; }

    // How long a statement (BEGIN, COMMIT, a write or a read) waits for other
    // running copies to let go of the database before it fails (SQLite; 15 s
    // unless a test or a benchmark sets it). It retries in short random steps.
    // A copy that commits and at once begins again, while others were waiting
    // lately, first leaves them a few milliseconds to take the write lock.
    // How long a statement waits for what another running copy holds (SQLite: the
    // file; PostgreSQL: a lock) before it fails as "held by another running copy".
    static constexpr int DefaultBusyTimeoutMs = 15000;
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyTimeoutMs; }
    // PostgreSQL: the longest a statement may run before the server stops it.
    static constexpr int StatementTimeoutMs = 10 * 60 * 1000;
    // Whether the database's error code says another running copy holds what the
    // statement needed.
    bool isHeldElsewhere(const QString& code) const;

    // Fair writing on SQLite. Whether another running copy waits for the database
    // now, and has for patienceMs as far as this copy has seen (looked at every few
    // milliseconds): a long writer commits early when one does. After its commit,
    // yieldToWaiting lets the waiting copies in (at most a tenth of a second)
    // before the writer takes the database again. Nothing on PostgreSQL, whose
    // writers wait for rows, not for the database.
    bool othersWaiting(int patienceMs = 0);
    void yieldToWaiting();

    static QString errorText(const QSqlError& e);

private:
    void connect(const DatabaseLocation& location, bool mustExist);
    void verifySchema();
    void createSchema(int layout);
    // The layout version of a Merrowind database this program can open or upgrade:
    // raises DbError for something else or a newer layout.
    int checkLayoutVersion();
    void applyTimeouts();
    void createNameIndex();
    void prepareConnection();
    [[noreturn]] void raise(const QSqlError& e);
    static int onBusy(void* self, int attempt);
    void announceWaiting(); // the mark of a wait, beside the database
    void endWaiting();
    void giveWay();
    bool connectionInTransaction() const;
    void finishCached();
    [[noreturn]] void abandonTransaction(const QString& why, const QString& code, bool commitSent);

    QSqlDatabase m_db;
    QString m_connectionName;
    DatabaseLocation m_location;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_cache;
    QHash<QString, std::shared_ptr<Repeated>> m_repeated;
    int m_txDepth = 0;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    qint64 m_busySinceNs = 0;
    qint64 m_lastBusyNs = 0;  // when another copy last held us up
    QString m_waitMarker;     // our mark while a statement waits
    qint64 m_waitCheckNs = 0; // when othersWaiting last looked
    qint64 m_waitSeenNs = 0;  // since when it has seen others waiting
    bool m_othersWaiting = false;
    qint64 m_lastCommitNs = 0; // when our last transaction ended
    // The level at which a statement failed inside the transaction so that it
    // cannot be committed (PostgreSQL refuses it; SQLite took it back itself);
    // 0 when none did.
    int m_failedDepth = 0;
    QString m_failure, m_failureCode;
};

// A transaction that rolls back unless committed. Inside another it is a savepoint:
// its rollback leaves the outer transaction's earlier changes in place.
class Transaction
{
public:
    explicit Transaction(Database& db)
        : m_db(db)
    {
        m_db.begin();
    }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace mw
