// The Administrator Settings window on both backends, as an administrator uses it:
// the password fields are masked, never show what is stored and store a typed
// password only as its hash; the user Supervisor (in any letter case) and the
// administrator himself keep their identifier and profile and cannot be deleted;
// a list entry for a user being inserted saves the user first; Close drops what was
// not saved.

#include "admin/admsettingsform.h"

#include "common/helpsystem.h"
#include "datastore/passwords.h"
#include "dbfixture.h"
#include "findchild.h"
#include "formtyping.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"

#include <QAction>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace mw;
using mwtest::child;

namespace {

// Fixture for the Administrator Settings tests, run once per backend. On top of the StoreTest
// database it adds profile 3 'Clerks' without the Supervisor flag, and the users CLERK and
// supervisor2. It also adds the job posting HEALTH and grants CanAddUsers, so the form's Insert
// button can be used.
class AdmSettingsFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops when the base SetUp skipped this backend or failed fatally, since the inserts
        // below would only fail again and hide the first reason.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A profile with Supervisor 0 that the tests can choose by its name, "Clerks", in the
        // security combo.
        sql(QStringLiteral("INSERT INTO security_profiles (SecurityID, Security, Supervisor) VALUES (3, 'Clerks', 0)"));
        // CLERK's password is stored as the hash of "oldsecret", bound through the ? parameter,
        // with a plain SMTP password beside it. These let the tests check that neither is ever
        // shown. supervisor2 has an empty password, which drives the "(none)" placeholder, and it
        // is a different UserID from SUPERVISOR, so the protection test expects it to stay
        // editable.
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, UserPassword, SecurityID, SMTPPassword) VALUES "
                           "('CLERK', 'Clerk', ?, 3, 'mailsecret'), ('supervisor2', 'Second', '', 3, '')"),
            {passwords::hash(QStringLiteral("oldsecret"))});
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('HEALTH', 'Health')"));
        data->SecurityData.CanAddUsers = true;
        // Reloads the data module's tables, so the rows written straight into the database by SQL
        // above are visible to the datasets the form will show.
        data->RefreshTables();
    }
    std::unique_ptr<TAdmSettingsForm> makeForm()
    {
        // The form shares the test's data module, the scripted talk and the help system. It is
        // shown so that enabled states, focus and clicks behave as they do for a user.
        auto form = std::make_unique<TAdmSettingsForm>(*data, talk, help);
        form->show();
        return form;
    }
    void goTo(const char* id)
    {
        // Moves the UserSettingsTable cursor, the record the form displays, to the given user. A
        // failed ASSERT here ends only this helper, and the test itself goes on.
        ASSERT_TRUE(data->UserSettingsTable.locate({QStringLiteral("UserID")}, {QLatin1String(id)})) << id;
    }
    QString stored(const char* id, const char* field)
    {
        // Reads the column straight from the database rather than from the form's datasets, so
        // only what was actually saved is seen. The field name is spliced into the SQL and only
        // the id is bound.
        return scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = ?").arg(QLatin1String(field)),
                      {QLatin1String(id)})
            .toString();
    }

    void chooseProfile(QWidget* form, const char* profile)
    {
        auto* combo = child<QComboBox>(form, "SecurityCombo");
        // findText gives -1 when no entry has that text, which the ASSERT below turns into a
        // failure naming the profile.
        const int index = combo->findText(QLatin1String(profile));
        ASSERT_GE(index, 0) << profile;
        combo->setFocus();
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted by hand to reach the form's handler as a real pick would.
        Q_EMIT combo->activated(index);
    }
    int users(const char* id)
    {
        // Counts rows with this UserID, so 0 means the user was never stored and 1 means he was.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE UserID = ?"), {QLatin1String(id)}).toInt();
    }

    // Records the errors and questions the form raises and gives scripted answers; tests clear it
    // between steps to see only the newest messages.
    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
};

TEST_P(AdmSettingsFormTest, PasswordsAreMaskedAndWriteOnly)
{
    // Each test builds its own form; the unique_ptr destroys it when the test ends.
    auto form = makeForm();
    goTo("CLERK");
    const QString hash = stored("CLERK", "UserPassword");
    // Both the login and the SMTP password edits must be masked and start empty, although CLERK
    // has a value stored for each.
    for (const char* name : {"PasswordEdit", "SMTPPasswordEdit"}) {
        auto* edit = child<QLineEdit>(form.get(), name);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
        EXPECT_TRUE(edit->text().isEmpty()) << name;
    }
    // Scans every line edit on the form: none may contain the stored hash, the SMTP secret or the
    // plain old password.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        for (const QString& secret : {hash, QStringLiteral("mailsecret"), QStringLiteral("oldsecret")})
            EXPECT_FALSE(edit->text().contains(secret)) << edit->objectName().toStdString();

    // A change to the name alone, with both password fields left empty, must save the name and
    // keep the stored hash exactly as it was.
    mwtest::typeInto(child<QLineEdit>(form.get(), "UserNameEdit"), QStringLiteral("Clerk Kent"));
    child<QPushButton>(form.get(), "SaveB")->click();
    EXPECT_EQ(stored("CLERK", "UserPassword"), hash) << "an empty field keeps the password";
    EXPECT_EQ(stored("CLERK", "UserName"), QStringLiteral("Clerk Kent"));

    // Typed passwords: the login password must come back as a hash that matches "newsecret", while
    // the SMTP password is expected back exactly as typed.
    mwtest::typeInto(child<QLineEdit>(form.get(), "PasswordEdit"), QStringLiteral("newsecret"));
    mwtest::typeInto(child<QLineEdit>(form.get(), "SMTPPasswordEdit"), QStringLiteral("newmail"));
    child<QPushButton>(form.get(), "SaveB")->click();
    EXPECT_TRUE(passwords::isHash(stored("CLERK", "UserPassword")));
    EXPECT_TRUE(passwords::matches(stored("CLERK", "UserPassword"), QStringLiteral("newsecret")));
    EXPECT_EQ(stored("CLERK", "SMTPPassword"), QStringLiteral("newmail"));
    // After the save the password field is expected to be empty again, so the typed text does not
    // stay on screen.
    EXPECT_TRUE(child<QLineEdit>(form.get(), "PasswordEdit")->text().isEmpty()) << "cleared once stored";
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
}

// Every bound field, driven by the binding table: shown as stored, changed by
// keyboard, mouse or choice, saved and read back.
TEST_P(AdmSettingsFormTest, EveryBoundFieldRoundTrips)
{
    auto form = makeForm();
    goTo("CLERK");
    // Maps each field name to the value expected in the database after the single Save below.
    QHash<QString, QVariant> typed;
    // Walks the form's own binding table, so a field added to it is covered here without changing
    // the test.
    for (const BindingRow& row : TAdmSettingsForm::bindings()) {
        QWidget* control = child<QWidget>(form.get(), row.control);
        const QString field = QLatin1String(row.field);
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // A check box is toggled from whatever it showed, and its new state is what must be
            // stored.
            box->click();
            typed[field] = box->isChecked();
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // The SecurityID combo is set to "Supervisor", stored as "0"; every other combo is set
            // to "Health", stored as its ID "HEALTH".
            const QString wanted =
                field == QLatin1String("SecurityID") ? QStringLiteral("Supervisor") : QStringLiteral("Health");
            const int index = combo->findText(wanted);
            ASSERT_GE(index, 0) << row.control;
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
            // Profile 0, offered to a profile-0 administrator.
            typed[field] = field == QLatin1String("SecurityID") ? QStringLiteral("0") : QStringLiteral("HEALTH");
        } else if (field == QLatin1String("SMTPSecurity")) {
            // The security choice is a group of radio buttons; the TLS button is expected to store
            // 2.
            child<QRadioButton>(control, "SMTPSecurityTlsRadio")->click();
            typed[field] = 2;
        } else if (field == QLatin1String("SMTPPort")) {
            // The port is numeric, so a number is typed and compared.
            mwtest::typeInto(control, 2525);
            typed[field] = 2525;
        } else if (field != QLatin1String("UserID")) {
            // UserID is left alone because the read-back query selects WHERE UserID = 'CLERK'.
            // Every other field gets its first six letters plus "x", e.g. "UserName" gives
            // "UserNax".
            const QString value = field.left(6) + QStringLiteral("x");
            mwtest::typeInto(control, value);
            typed[field] = value;
        }
    }
    // One Save for all the changes at once; any error message fails the test before the read-back.
    child<QPushButton>(form.get(), "SaveB")->click();
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    // Each expected value is compared with the column read straight from the users row.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        mwtest::expectStored(scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = 'CLERK'").arg(it.key())),
                             it.value(), it.key());
}

TEST_P(AdmSettingsFormTest, ProtectedUsersKeepTheirIdentifierAndProfile)
{
    // ADMIN holds profile 0 and becomes the logged-in user, so "the administrator himself" is one
    // of the cases. RefreshTables makes the new row visible to the form.
    sql(QStringLiteral("INSERT INTO users (UserID, SecurityID) VALUES ('ADMIN', 0)"));
    data->LoginData.UserID = QStringLiteral("ADMIN");
    data->RefreshTables();
    auto form = makeForm();
    struct Case
    {
        const char* user;
        bool protectedUser;
    };
    // SUPERVISOR and the logged-in ADMIN are protected; supervisor2 and CLERK are not. For every
    // case the name field stays editable.
    for (const Case& c :
         {Case{"SUPERVISOR", true}, Case{"ADMIN", true}, Case{"supervisor2", false}, Case{"CLERK", false}}) {
        goTo(c.user);
        EXPECT_EQ(child<QLineEdit>(form.get(), "UserIDEdit")->isEnabled(), !c.protectedUser) << c.user;
        EXPECT_EQ(child<QComboBox>(form.get(), "SecurityCombo")->isEnabled(), !c.protectedUser) << c.user;
        EXPECT_EQ(child<QPushButton>(form.get(), "DeleteB")->isEnabled(), !c.protectedUser) << c.user;
        EXPECT_TRUE(child<QLineEdit>(form.get(), "UserNameEdit")->isEnabled()) << c.user;
    }
}

TEST_P(AdmSettingsFormTest, AListEntryForANewUserSavesHimAndCloseDropsTheRest)
{
    auto form = makeForm();
    // Insert starts a new user record that exists only in the form until something saves it.
    child<QPushButton>(form.get(), "InsertB")->click();
    mwtest::typeInto(child<QLineEdit>(form.get(), "UserIDEdit"), QStringLiteral("NEWBIE"));
    chooseProfile(form.get(), "Clerks");
    mwtest::typeInto(child<QLineEdit>(form.get(), "PasswordEdit"), QStringLiteral("firstsecret"));
    // Inserting a restriction entry for the unsaved user must first store him, with his password
    // hashed, and then open the entry in Insert state.
    child<QPushButton>(form.get(), "RestrictInsertB")->click();
    EXPECT_EQ(stored("NEWBIE", "UserID"), QStringLiteral("NEWBIE")) << talk.errors().join(u'\n').toStdString();
    EXPECT_TRUE(passwords::matches(stored("NEWBIE", "UserPassword"), QStringLiteral("firstsecret")));
    EXPECT_EQ(child<QLineEdit>(form.get(), "UserIDEdit")->text(), QStringLiteral("NEWBIE")) << "he stays on screen";
    ASSERT_EQ(data->RestrictTable.state(), DataSetState::Insert) << talk.errors().join(u'\n').toStdString();
    // The job posting is set on the dataset directly rather than through a control, so the test
    // only needs RestrictSaveB to become enabled.
    data->RestrictTable.setValue(QStringLiteral("JobPostingID"), QStringLiteral("HEALTH"));
    ASSERT_TRUE(child<QPushButton>(form.get(), "RestrictSaveB")->isEnabled());
    // Saving the entry returns the list to Browse and stores exactly one restriction row for
    // NEWBIE.
    child<QPushButton>(form.get(), "RestrictSaveB")->click();
    EXPECT_EQ(data->RestrictTable.state(), DataSetState::Browse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM restrict_list WHERE UserID = 'NEWBIE'")).toInt(), 1)
        << talk.errors().join(u'\n').toStdString();

    // A name typed after these saves, then Close, must leave NEWBIE's stored name empty.
    mwtest::typeInto(child<QLineEdit>(form.get(), "UserNameEdit"), QStringLiteral("Not kept"));
    child<QPushButton>(form.get(), "CloseB")->click();
    EXPECT_TRUE(stored("NEWBIE", "UserName").isEmpty()) << "Close drops the unsaved change";
}

TEST_P(AdmSettingsFormTest, ANewUserIsStoredOnlyWithAProfileAndAPasswordOrAnExplicitNone)
{
    auto form = makeForm();
    auto* password = child<QLineEdit>(form.get(), "PasswordEdit");
    goTo("CLERK");
    // The placeholder tells whether a password is stored without showing it: "(set)" for CLERK's
    // hash, "(none)" for supervisor2's empty one.
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(set)"));
    goTo("supervisor2");
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(none)"));

    child<QPushButton>(form.get(), "InsertB")->click();
    // A user being inserted has no password yet, so "(none)" is shown.
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(none)"));
    mwtest::typeInto(child<QLineEdit>(form.get(), "UserIDEdit"), QStringLiteral("NEWBIE"));
    // Neither Save nor a list entry's Insert stores a user without a profile, or
    // without a password the administrator did not choose to leave out.
    for (const char* button : {"SaveB", "RestrictInsertB"}) {
        // Cleared on each pass, so each button's attempt is judged by its own messages only.
        // Without a profile, both Save and RestrictInsertB must refuse with the same single
        // message and store nothing.
        talk.clear();
        child<QPushButton>(form.get(), button)->click();
        EXPECT_EQ(users("NEWBIE"), 0) << button;
        EXPECT_EQ(talk.errors(), QStringList(QStringLiteral(
                                     "The user NEWBIE needs a security profile: choose one under \"Security:\".")))
            << button;
    }
    // With a profile chosen but no password typed, both buttons still refuse, now with one message
    // about the password.
    chooseProfile(form.get(), "Clerks");
    for (const char* button : {"SaveB", "RestrictInsertB"}) {
        talk.clear();
        child<QPushButton>(form.get(), button)->click();
        EXPECT_EQ(users("NEWBIE"), 0) << button;
        ASSERT_EQ(talk.errors().size(), 1) << button;
        EXPECT_TRUE(talk.errors()[0].startsWith(QStringLiteral("Type a password for the new user NEWBIE")));
    }
    // Since the user was never stored, RestrictInsertB must not have opened an entry for him
    // either.
    EXPECT_EQ(data->RestrictTable.state(), DataSetState::Browse) << "no entry for a user not stored";

    // "No password", said with Clear.
    talk.clear();
    // Clear counts as an explicit "no password", so Save now stores NEWBIE with a NULL password
    // and no error.
    child<QPushButton>(form.get(), "PasswordClearB")->click();
    child<QPushButton>(form.get(), "SaveB")->click();
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(users("NEWBIE"), 1);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT UserPassword FROM users WHERE UserID = 'NEWBIE'")).isNull());
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(none)"));

    // Clear takes a stored user's password away; typing one wins over Clear.
    goTo("CLERK");
    // On CLERK, Clear shows "(none)" at once, and after Save the column is NULL.
    child<QPushButton>(form.get(), "PasswordClearB")->click();
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(none)"));
    child<QPushButton>(form.get(), "SaveB")->click();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT UserPassword FROM users WHERE UserID = 'CLERK'")).isNull());
    // Clear followed by typing: the typed password is hashed and stored, and the placeholder
    // returns to "(set)".
    child<QPushButton>(form.get(), "PasswordClearB")->click();
    mwtest::typeInto(password, QStringLiteral("again"));
    child<QPushButton>(form.get(), "SaveB")->click();
    EXPECT_TRUE(passwords::matches(stored("CLERK", "UserPassword"), QStringLiteral("again")));
    EXPECT_EQ(password->placeholderText(), QStringLiteral("(set)"));
}

TEST_P(AdmSettingsFormTest, LoggedInAndCloseStoreNothingThatWasNotSaved)
{
    auto form = makeForm();
    goTo("CLERK");
    int shown = 0;
    // Replaces the logged-in list with a real dialog that takes the focus. This checks that losing
    // focus to another window does not make the form save. shown counts how often the hook is
    // called.
    form->showLoggedIn = [&shown](QWidget* owner) {
        QDialog list(owner);
        list.show();
        list.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&list));
        ++shown;
    };
    mwtest::typeInto(child<QLineEdit>(form.get(), "UserNameEdit"), QStringLiteral("Not kept"));
    child<QPushButton>(form.get(), "LoggedInB")->click();
    EXPECT_EQ(shown, 1);
    // The typed name is neither stored by opening the list nor lost from the screen.
    EXPECT_EQ(stored("CLERK", "UserName"), QStringLiteral("Clerk"));
    EXPECT_EQ(child<QLineEdit>(form.get(), "UserNameEdit")->text(), QStringLiteral("Not kept"));
    // Closing the form afterwards must still leave the stored name as it was, with no error shown.
    form->close();
    EXPECT_EQ(stored("CLERK", "UserName"), QStringLiteral("Clerk"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
}

TEST_P(AdmSettingsFormTest, TheMainWindowOpensItWithLoggedInAndGivesTheListFiltersBack)
{
    TMainForm main(*data, help, talk);
    QStringList dialogs;
    QStringList listed;
    // Replaces the main window's modal run: it records each dialog's object name and returns
    // Rejected. Inside the settings form it checks the title, collects the first grid column and
    // clicks LoggedInB, whose list then passes through this same hook.
    main.showModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        if (dialog.objectName() == QLatin1String("AdmSettingsForm")) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Administrator Settings"));
            QAbstractItemModel* grid = child<QTableView>(&dialog, "UserGrid")->model();
            for (int row = 0; row < grid->rowCount(); ++row)
                listed << grid->index(row, 0).data().toString();
            child<QPushButton>(&dialog, "LoggedInB")->click();
        }
        return int(QDialog::Rejected);
    };
    // The menu command, as a user would pick it.
    child<QAction>(&main, "AdministratorSettings1")->trigger();
    // Order matters: the settings form opens first, then the logged-in list from within it.
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("AdmSettingsForm"), QStringLiteral("LoggedInUsersForm")}));
    EXPECT_TRUE(listed.contains(QStringLiteral("SUPERVISOR"))) << "a profile-0 administrator sees profile 0";
    // After the form closes, the Notify and Restrict tables must be left without the filters it
    // set.
    EXPECT_FALSE(data->NotifyTable.filtered());
    EXPECT_FALSE(data->RestrictTable.filtered());
}

MW_INSTANTIATE_BACKENDS(AdmSettingsFormTest);

} // namespace
