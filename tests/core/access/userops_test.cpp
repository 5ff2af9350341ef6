// What the administrator's user list does, on both backends: the passwords are
// write-only (empty keeps them, a typed logon password is stored only as its hash,
// never told); the refusals hold in the operations, judged on the stored record; a
// list entry for a user being inserted saves the user first, so nothing is orphaned;
// a delete takes the user's lists along and stays whole while another running copy
// holds the user.

#include "access/userops.h"

#include "datastore/passwords.h"

#include "dbfixture.h"
#include "scriptedtalk.h"

#include <QProcess>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// Each test starts from two users and their list entries. CLERK has profile 3, a hashed logon
// password and a mail password. BOSS has profile 0 and empty passwords. ADMIN is added only where
// a test needs it, and SUPERVISOR is used without being inserted here.
class UserOpsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Nothing is seeded when the base set-up skipped this backend or failed fatally, because
        // the store may not be usable then.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only the hash of CLERK's logon password goes into the table, which is the form saveUser
        // is expected to write. The mail password is kept as plain text, because it is sent to the
        // mail server as typed.
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, SecurityID, SMTPPassword) VALUES "
                           "('CLERK', ?, 3, 'mailsecret'), ('BOSS', '', 0, '')"),
            {passwords::hash(QStringLiteral("oldsecret"))});
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('HEALTH', 'Health')"));
        // Each list gets three rows: CLERK in upper case, clerk in lower case, and BOSS. So
        // entries("CLERK") starts at 4 and entries("BOSS") at 2, and a delete must also catch the
        // lower-case rows.
        for (const char* list : {"restrict_list", "notify_list"})
            sql(QStringLiteral("INSERT INTO %1 (UserID, JobPostingID) VALUES ('CLERK', 'HEALTH'), "
                               "('clerk', 'HEALTH'), ('BOSS', 'HEALTH')")
                    .arg(QLatin1String(list)));
        // The rows were written with raw SQL, so the tables are refreshed before any operation
        // reads them.
        data->RefreshTables();
        actAs("ADMIN", 0);
        // The user table is unfiltered so that goTo can reach every user, whoever is acting.
        data->UserSettingsTable.setFiltered(false);
    }

    // Sets the acting login and its profile number, which the operations judge against.
    // CanAddUsers is always granted, so any refusal comes from the rules under test and not from a
    // missing right.
    void actAs(const char* id, int profile)
    {
        data->LoginData.UserID = QLatin1String(id);
        data->LoginData.SecurityID = profile;
        data->SecurityData.CanAddUsers = true;
    }
    void goTo(const char* id)
    {
        // Cancelling first drops an edit left behind by a refused save, so it cannot carry into
        // the next case or block locate.
        data->UserSettingsTable.cancel();
        ASSERT_TRUE(data->UserSettingsTable.locate({QStringLiteral("UserID")}, {QLatin1String(id)})) << id;
    }
    // Reads the value back from the database rather than from the table, so a check sees only what
    // was really saved. The field name is spliced in with arg and only gets fixed column names
    // from the tests.
    QString stored(const char* id, const char* field)
    {
        return scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = ?").arg(QLatin1String(field)),
                      {QLatin1String(id)})
            .toString();
    }
    int users(const char* id)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE UserID = ?"), {QLatin1String(id)}).toInt();
    }
    // Both lists are compared on UPPER(UserID), so the lower-case clerk rows are counted too. The
    // id passed in must therefore be upper case.
    int entries(const char* id)
    {
        return scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM restrict_list WHERE UPPER(UserID) = ?) + "
                                     "(SELECT COUNT(*) FROM notify_list WHERE UPPER(UserID) = ?)"),
                      {QLatin1String(id), QLatin1String(id)})
            .toInt();
    }
    // The probe process opens the same store: SQLite is given its directory, any other dialect its
    // URL.
    QString location() const
    {
        const mwtest::TestDatabase* db = m_testDb.get();
        return db->location().dialect == Dialect::SQLite ? db->location().directory : db->location().url;
    }

    // Records the errors, warnings and questions the operations raise, and hands back the answers
    // queued with answer() in order.
    ScriptedTalk talk;
};

TEST_P(UserOpsTest, PasswordsAreWriteOnly)
{
    const QString oldHash = stored("CLERK", "UserPassword");
    goTo("CLERK");
    data->UserSettingsTable.edit();
    data->UserSettingsTable.setValue(QStringLiteral("UserName"), QStringLiteral("Clerk Kent"));
    // Empty credentials mean nothing was typed, so both stored passwords must come out unchanged
    // while the other edits are saved.
    ASSERT_TRUE(saveUser(*data, talk, {}));
    EXPECT_EQ(stored("CLERK", "UserPassword"), oldHash) << "nothing typed keeps the password";
    EXPECT_EQ(stored("CLERK", "SMTPPassword"), QStringLiteral("mailsecret"));
    EXPECT_EQ(stored("CLERK", "UserName"), QStringLiteral("Clerk Kent"));

    goTo("CLERK");
    // The pair holds the logon password first and the mail password second.
    ASSERT_TRUE(saveUser(*data, talk, {QStringLiteral("newsecret"), QStringLiteral("newmail")}));
    const QString hash = stored("CLERK", "UserPassword");
    EXPECT_NE(hash, QStringLiteral("newsecret"));
    // The stored value must be a hash that verifies against the typed text, not the text itself.
    EXPECT_TRUE(passwords::isHash(hash));
    EXPECT_TRUE(passwords::matches(hash, QStringLiteral("newsecret")));
    EXPECT_EQ(stored("CLERK", "SMTPPassword"), QStringLiteral("newmail")) << "sent to the mail server as typed";
    EXPECT_TRUE(talk.errors().isEmpty());

    // A refused save tells why and carries no password.
    goTo("CLERK");
    data->UserSettingsTable.edit();
    // Raising CLERK to profile 0 while acting as a profile-3 user must be refused.
    data->UserSettingsTable.setValue(QStringLiteral("SecurityID"), 0);
    actAs("ADMIN2", 3);
    EXPECT_FALSE(saveUser(*data, talk, {QStringLiteral("third"), QStringLiteral("thirdmail")}));
    // The previous password still matches, so the refused save wrote neither the record nor the
    // newly typed password.
    EXPECT_TRUE(passwords::matches(stored("CLERK", "UserPassword"), QStringLiteral("newsecret")));
    // Every error shown is scanned for the refused password, the previous password and its hash,
    // so none of them leaks into a message.
    for (const QString& said : talk.errors())
        for (const QString& secret : {QStringLiteral("third"), QStringLiteral("newsecret"), hash})
            EXPECT_FALSE(said.contains(secret)) << said.toStdString();
}

TEST_P(UserOpsTest, RefusalsHoldOnTheStoredRecord)
{
    // CLERK and ADMIN are raised to profile 0, so several profile-0 users exist. That way the
    // last-holder rule cannot be what refuses the cases below.
    sql(QStringLiteral("UPDATE users SET SecurityID = 0 WHERE UserID = 'CLERK'"));
    sql(QStringLiteral("INSERT INTO users (UserID, SecurityID) VALUES ('ADMIN', 0)"));
    data->RefreshTables();
    data->UserSettingsTable.setFiltered(false);
    struct Case
    {
        const char* name;
        const char* me;
        int myProfile;
        const char* user;
        const char* field; // nullptr: delete
        QVariant value;
    };
    // The acting names admin and Admin differ from the stored ADMIN only in letter case. The rules
    // on one's own record must still apply to them.
    const Case cases[] = {
        {"SUPERVISOR renamed", "ADMIN", 0, "SUPERVISOR", "UserID", QStringLiteral("Supervisor2")},
        {"SUPERVISOR demoted", "ADMIN", 0, "SUPERVISOR", "SecurityID", 3},
        {"SUPERVISOR deleted", "ADMIN", 0, "SUPERVISOR", nullptr, {}},
        {"own identifier", "admin", 0, "ADMIN", "UserID", QStringLiteral("ADMIN1")},
        {"own profile", "ADMIN", 0, "ADMIN", "SecurityID", 3},
        {"himself deleted", "Admin", 0, "ADMIN", nullptr, {}},
        {"a top user by a lower profile", "ADMIN2", 3, "BOSS", "UserName", QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actAs(c.me, c.myProfile);
        goTo(c.user);
        // A delete case has no field, so UserID is read just to have a value. Only the user count
        // is checked afterwards.
        const QString before = stored(c.user, c.field ? c.field : "UserID");
        const int errors = talk.errors().size();
        if (c.field) {
            data->UserSettingsTable.edit();
            data->UserSettingsTable.setValue(QLatin1String(c.field), c.value);
            EXPECT_FALSE(saveUser(*data, talk));
            EXPECT_EQ(stored(c.user, c.field), before);
        } else {
            EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Kept);
            EXPECT_EQ(users(c.user), 1);
        }
        // Each refusal adds exactly one error message.
        EXPECT_EQ(talk.errors().size(), errors + 1);
    }

    // The last holder of profile 0 stays; one of several may go.
    actAs("ADMIN", 0);
    goTo("BOSS");
    talk.answer({true});
    // BOSS can go, because CLERK and ADMIN still hold profile 0.
    EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Deleted);
    goTo("CLERK");
    data->UserSettingsTable.edit();
    data->UserSettingsTable.setValue(QStringLiteral("SecurityID"), 3);
    EXPECT_TRUE(saveUser(*data, talk));
    // Once CLERK is lowered to 3 and SUPERVISOR is set to 3 here, ADMIN is the only seeded user
    // left at profile 0.
    sql(QStringLiteral("UPDATE users SET SecurityID = 3 WHERE UserID = 'SUPERVISOR'"));
    data->RefreshTables();
    data->UserSettingsTable.setFiltered(false);
    // The acting user is someone other than ADMIN, so the own-record rules stay out of the way and
    // only the last-holder rule can refuse.
    actAs("OTHER", 0);
    goTo("ADMIN");
    talk.answer({true});
    EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Kept) << "the last one";
    data->UserSettingsTable.edit();
    data->UserSettingsTable.setValue(QStringLiteral("SecurityID"), 3);
    EXPECT_FALSE(saveUser(*data, talk));
    // Lowering the last holder is refused as well, and the stored profile stays at 0.
    EXPECT_EQ(stored("ADMIN", "SecurityID"), QStringLiteral("0"));
}

TEST_P(UserOpsTest, AListEntrySavesTheNewUserFirst)
{
    TTable& t = data->UserSettingsTable;
    t.append();
    // The new user has no identifier yet, so the entry is refused and the list table is never put
    // into Insert.
    EXPECT_FALSE(insertListEntry(*data, talk, data->RestrictTable)) << "no identifier yet";
    EXPECT_NE(data->RestrictTable.state(), DataSetState::Insert);

    t.setValue(QStringLiteral("UserID"), QStringLiteral("NEWBIE"));
    t.setValue(QStringLiteral("SecurityID"), 3);
    // The first pass saves NEWBIE together with the typed password. The second pass finds NEWBIE
    // already saved, so the user count stays at 1.
    for (TTable* list : {&data->RestrictTable, &data->NotifyTable}) {
        // The second credential is empty, so no mail password is set.
        ASSERT_TRUE(insertListEntry(*data, talk, *list, {QStringLiteral("firstsecret"), {}}));
        EXPECT_EQ(users("NEWBIE"), 1) << "the user is saved with the entry's first step";
        list->setValue(QStringLiteral("JobPostingID"), QStringLiteral("HEALTH"));
        list->post();
    }
    // The user was already stored by the first entry, so cancelling the user table now discards
    // nothing that was saved.
    t.cancel();
    EXPECT_EQ(users("NEWBIE"), 1);
    // One entry per list.
    EXPECT_EQ(entries("NEWBIE"), 2);
    EXPECT_TRUE(passwords::matches(stored("NEWBIE", "UserPassword"), QStringLiteral("firstsecret")));
}

TEST_P(UserOpsTest, DeleteStaysWholeWhileAnotherCopyHoldsTheUser)
{
    QProcess holder;
    // The probe runs as a separate process in serve mode and prints READY once it has the store
    // open. Each wait gives it up to 30 seconds.
    holder.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("serve")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("READY"));
    // The tab-separated command has the probe put CLERK's row into editing and hold it there. OK
    // confirms it is being held.
    holder.write("edit\tusers\tUserID\tCLERK\n");
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("OK"));

    goTo("CLERK");
    talk.answer({true});
    EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Kept);
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_EQ(users("CLERK"), 1);
    // All four list rows remain, so the lists are not removed ahead of the user when the user's
    // row cannot be deleted.
    EXPECT_EQ(entries("CLERK"), 4) << "the lists stay with the user";

    // Closing the probe's input ends it, which releases the held row before the next delete.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    talk.answer({false});
    // Answering no to the confirmation gives Declined, and the question asked is the one from
    // deleteUserQuestion.
    EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Declined);
    EXPECT_EQ(talk.stopQuestions().last(), deleteUserQuestion());
    talk.answer({true});
    EXPECT_EQ(deleteUser(*data, talk), UserDeletion::Deleted) << "the lock let go";
    EXPECT_EQ(users("CLERK"), 0);
    // Both the upper-case and the lower-case entries are gone.
    EXPECT_EQ(entries("CLERK"), 0) << "his entries in any letter case";
    // BOSS's two entries are left alone.
    EXPECT_EQ(entries("BOSS"), 2);
}

MW_INSTANTIATE_BACKENDS(UserOpsTest);

} // namespace
