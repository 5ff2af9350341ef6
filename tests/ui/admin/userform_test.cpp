// "User Settings" as the demo users see it: his own record only, what he may not
// change read-only, the password typed twice stored as its hash (or kept when left
// empty, or refused with nothing stored when the two differ, letter case counting),
// and the restrict list or "No Restrictions".

#include "admin/userform.h"

#include "access/usersettings.h"
#include "common/helpsystem.h"
#include "datastore/passwords.h"
#include "dbfixture.h"
#include "findchild.h"
#include "scriptedtalk.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace mw;
using mwtest::child;

namespace {

// Fixture for the user settings form on the demo store; each test is run once per backend by the
// instantiation at the end. The scripted talk records the form's errors instead of showing them,
// and the help system is built with an empty path.
class UserFormTest : public mwtest::DemoStoreTest
{
protected:
    // Reads one column of a user's row straight from the store, not through the form, so the
    // checks see only what was committed. The column name is spliced into the SQL text, so it must
    // be a literal column name.
    QString stored(const char* field, const char* user)
    {
        return scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = ?").arg(QLatin1String(field)),
                      {QLatin1String(user)})
            .toString();
    }
    // Focuses the edit and selects all, so the typed text replaces what is there; an empty text
    // therefore clears the field. The closing Tab moves the focus away, so whatever the form does
    // when a field is left has run before the next step.
    void type(QWidget* form, const char* name, const QString& text)
    {
        auto* edit = child<QLineEdit>(form, name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Holds the errors the form reports and the answers it is given; cleared before each case so
    // earlier messages do not count.
    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
};

} // namespace

TEST_P(UserFormTest, ThePasswordIsStoredAsItsHashOnlyWhenTypedTwiceAlike)
{
    // Each row types a password pair. The first two rows show that an empty first field keeps the
    // old password, whatever the verification holds.
    const struct
    {
        const char* what;
        const char* typed;
        const char* verify;
        bool stored; // the contact change and, when typed, the new password
    } cases[] = {
        {"both empty: the old password stays", "", "", true},
        {"only the verification typed", "", "x", true},
        {"the same twice", "N3w-Secret", "N3w-Secret", true},
        {"differs in letter case", "N3w-Secret", "n3w-secret", false},
        {"differs", "N3w-Secret", "Other", false},
    };
    // The form opens on the logged-on user's record, so every case edits that one row.
    logOn("JSMITH", "hr2026");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The password and phone are reset to known values before each case, so a case that stored
        // a new password cannot change what the next one expects.
        sql(QStringLiteral("UPDATE users SET UserPassword = ?, Phone = '' WHERE UserID = 'JSMITH'"),
            {passwords::hash(QStringLiteral("hr2026"))});
        talk.clear();
        TUserForm form(*data, help, talk);
        form.show();
        EXPECT_EQ(child<QLineEdit>(&form, "UserIDEdit")->text(), "JSMITH");
        // Both password fields are masked and open empty, whatever hash is stored.
        for (const char* name : {"NewPasswordEdit", "VerifyPasswordEdit"}) {
            EXPECT_EQ(child<QLineEdit>(&form, name)->echoMode(), QLineEdit::Password) << name;
            EXPECT_TRUE(child<QLineEdit>(&form, name)->text().isEmpty()) << name;
        }
        // The phone changes in every case and serves as a marker: it reaches the store only when
        // OK commits, so a refused pair leaves it empty.
        type(&form, "PhoneEdit", QStringLiteral("555-0101"));
        type(&form, "NewPasswordEdit", QLatin1String(c.typed));
        type(&form, "VerifyPasswordEdit", QLatin1String(c.verify));
        child<QPushButton>(&form, "OKB")->click();

        const QString password = stored("UserPassword", "JSMITH");
        EXPECT_EQ(stored("Phone", "JSMITH"), c.stored ? "555-0101" : "");
        // A refused pair leaves the dialog Rejected, and OK accepts it in every other case.
        EXPECT_EQ(form.result(), c.stored ? QDialog::Accepted : QDialog::Rejected);
        // A mismatch raises exactly one error, the passwords-do-not-match text, and an accepted
        // pair raises none.
        EXPECT_EQ(talk.errors(), c.stored ? QStringList() : QStringList{QLatin1String(PasswordsDoNotMatchText)});
        // True only when the pair was stored and the first field was not empty. For example, typed
        // "" and verify "x" gives stored true but changed false, so the hash must still match the
        // old password.
        const bool changed = c.stored && *c.typed;
        // In every case the column holds a hash, never the typed text, as the next check also
        // confirms for the new password.
        EXPECT_TRUE(passwords::isHash(password));
        EXPECT_TRUE(passwords::matches(password, changed ? QLatin1String(c.typed) : QStringLiteral("hr2026")));
        EXPECT_FALSE(password.contains(QLatin1String("N3w-Secret")));
    }
}

// Help or another program taking the focus stores nothing; Cancel, Esc and the
// close box drop what was typed.
TEST_P(UserFormTest, NothingIsStoredWithoutOK)
{
    // Records the stored phone before any form opens; each ending must leave it unchanged.
    logOn("JSMITH", "hr2026");
    const QString phone = stored("Phone", "JSMITH");
    // Each way of leaving without OK gets its own form, so one ending cannot hide another's
    // effect.
    for (const char* ending : {"Cancel", "Esc", "close box"}) {
        SCOPED_TRACE(ending);
        TUserForm form(*data, help, talk);
        form.show();
        form.activateWindow();
        // The form must really be active, so that losing focus to the other dialog below is a
        // genuine focus change.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        type(&form, "PhoneEdit", QStringLiteral("555-0199"));
        {
            QDialog elsewhere(&form); // the help window, a chooser, another program
            // Owned by the form and destroyed when the block ends, which hands the focus back.
            // Showing it must not trigger a store.
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Typing, losing the focus and getting it back have stored nothing yet.
        EXPECT_EQ(stored("Phone", "JSMITH"), phone);
        // Cancel uses its button, Esc goes to the edit that has the text, and the close box is
        // simulated with close().
        if (QLatin1String(ending) == QLatin1String("Cancel"))
            child<QPushButton>(&form, "CancelB")->click();
        else if (QLatin1String(ending) == QLatin1String("Esc"))
            QTest::keyClick(child<QLineEdit>(&form, "PhoneEdit"), Qt::Key_Escape);
        else
            form.close();
        // Each of the three endings hides the dialog and leaves the phone as it was.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(stored("Phone", "JSMITH"), phone);
    }
    // None of the endings may report an error; the list is printed if one does.
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
}

TEST_P(UserFormTest, TheUserSeesOnlyHimselfAndChangesNoneOfHisRights)
{
    const struct
    {
        const char* user;
        const char* password;
    } users[] = {{"JSMITH", "hr2026"}, {"MLOPEZ", "hr2026"}};
    // Both demo users are checked, with the form opened fresh after each log-on.
    for (const auto& u : users) {
        SCOPED_TRACE(u.user);
        logOn(u.user, u.password);
        TUserForm form(*data, help, talk);
        form.show();
        EXPECT_EQ(form.windowTitle(), "User Settings");
        // The user table is filtered down to the logged-on user's single record.
        EXPECT_EQ(data->UserSettingsTable.recordCount(), 1);
        EXPECT_EQ(child<QLineEdit>(&form, "SecurityEdit")->text(), data->SecurityData.Security);
        // The read-only flag fields show the log-on's flags as yes or no text, not as the raw
        // values.
        EXPECT_EQ(child<QLineEdit>(&form, "MainUserEdit")->text(), yesNo(data->LoginData.MainUser));
        EXPECT_EQ(child<QLineEdit>(&form, "NotifyAllEdit")->text(), yesNo(data->LoginData.NotifyAll));
        // Identity and rights fields are read-only for the user's own record, so he cannot raise
        // his own rights.
        for (const char* name :
             {"UserIDEdit", "UserNameEdit", "JobPostingIDEdit", "SecurityEdit", "MainUserEdit", "NotifyAllEdit"})
            EXPECT_TRUE(child<QLineEdit>(&form, name)->isReadOnly()) << name;
        // The notify grid holds exactly the notify_list rows of this user, counted straight from
        // the store.
        EXPECT_EQ(child<QTableView>(&form, "NotifyGrid")->model()->rowCount(),
                  scalar(QStringLiteral("SELECT COUNT(*) FROM notify_list WHERE UserID = ?"), {QLatin1String(u.user)})
                      .toInt());
        // The user's Restricted flag decides which one is shown: the restrict grid, or the No
        // Restrictions label.
        const bool restricted = data->LoginData.Restricted;
        EXPECT_EQ(child<QTableView>(&form, "RestrictGrid")->isVisible(), restricted);
        EXPECT_EQ(child<QLabel>(&form, "NoRestrictionsLabel")->isVisible(), !restricted);
        if (restricted) {
            // A restricted user's grid is never shown empty.
            EXPECT_GT(child<QTableView>(&form, "RestrictGrid")->model()->rowCount(), 0);
        }

        // Cancel and the close box drop the edit.
        type(&form, "EMailAddressEdit", QStringLiteral("changed@example.com"));
        // After Cancel the same form is shown again, so the close box is tested on a reopened
        // dialog.
        child<QPushButton>(&form, "CancelB")->click();
        form.show();
        type(&form, "EMailAddressEdit", QStringLiteral("changed@example.com"));
        form.close();
        // Neither Cancel nor closing stored the typed address.
        EXPECT_NE(stored("EMailAddress", u.user), "changed@example.com");
    }
    // Once the form has gone out of scope, the user table is no longer filtered.
    EXPECT_FALSE(data->UserSettingsTable.filtered());
}

MW_INSTANTIATE_BACKENDS(UserFormTest);
