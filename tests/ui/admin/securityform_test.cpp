// The Security window on both backends, as its users use it: everyone who opens it
// sees every profile; a holder of profile 0 changes any profile but profile 0, never
// the Supervisor flag; Insert stores a profile with every right off at once; Delete
// refuses a profile that users hold; Close drops what was not saved.

#include "admin/securityform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "findchild.h"
#include "formtyping.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace mw;
using mwtest::child;

namespace {

// Fixture for the Security tests, run once per backend. It adds profile 3 'Clerks' with
// CanViewSecurity, held by CLERK, and profile 5 'Unused' with no rights and no holder. Together
// with profile 0, the list shows three rows.
class SecurityFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops when the base SetUp skipped this backend or failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("INSERT INTO security_profiles (SecurityID, Security, Supervisor, CanViewSecurity) VALUES "
                           "(3, 'Clerks', 0, 1), (5, 'Unused', 0, 0)"));
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES ('CLERK', 'Clerk', 3)"));
        data->RefreshTables();
    }
    std::unique_ptr<TSecurityForm> makeForm()
    {
        // A fresh form per call; tests that vary the logged-in profile set it before building one.
        auto form = std::make_unique<TSecurityForm>(*data, talk, help);
        form->show();
        return form;
    }
    void goTo(int profile)
    {
        // Moves the SecurityTable cursor, the record the form shows, to the profile; a failed
        // ASSERT ends only this helper.
        ASSERT_TRUE(data->SecurityTable.locate({QStringLiteral("SecurityID")}, {profile})) << profile;
    }
    QVariant stored(int profile, const char* field)
    {
        // Returns a QVariant, so a deleted profile yields an invalid value rather than 0.
        return scalar(QStringLiteral("SELECT %1 FROM security_profiles WHERE SecurityID = ?").arg(QLatin1String(field)),
                      {profile});
    }
    // True only when the name edit, Save, Delete and every check box but SupervisorBox are all
    // enabled. SupervisorBox is left out because it is checked separately and is never enabled.
    bool changeable(QWidget* form)
    {
        bool all = true;
        for (QCheckBox* box : form->findChildren<QCheckBox*>())
            if (box->objectName() != QLatin1String("SupervisorBox"))
                all = all && box->isEnabled();
        return all && child<QLineEdit>(form, "SecurityEdit")->isEnabled() &&
               child<QPushButton>(form, "SaveB")->isEnabled() && child<QPushButton>(form, "DeleteB")->isEnabled();
    }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
};

TEST_P(SecurityFormTest, OnlyProfile0ChangesProfilesAndNeverProfile0)
{
    // me is the logged-in profile and profile the one shown. Only profile 0 viewing another
    // profile may change it, and only profile 0 may insert.
    const struct
    {
        int me;
        int profile;
        bool changeable, insert;
    } cases[] = {{0, 3, true, true}, {0, 0, false, true}, {3, 3, false, false}, {3, 0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "profile " << c.me << " on profile " << c.profile);
        data->LoginData.SecurityID = c.me;
        auto form = makeForm();
        // All three profiles are listed whatever the viewer's profile.
        EXPECT_EQ(child<QTableView>(form.get(), "SecurityGrid")->model()->rowCount(), 3) << "every profile listed";
        goTo(c.profile);
        EXPECT_EQ(changeable(form.get()), c.changeable);
        // The Supervisor flag and the ID are never editable, whoever views the profile.
        EXPECT_FALSE(child<QCheckBox>(form.get(), "SupervisorBox")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(form.get(), "SecurityIDEdit")->isEnabled());
        EXPECT_EQ(child<QPushButton>(form.get(), "InsertB")->isEnabled(), c.insert);
    }
}

// Every right's box, driven by the binding table: shown as stored, clicked, saved
// and read back; the name typed is saved with them.
TEST_P(SecurityFormTest, EveryRightRoundTrips)
{
    // Profile 0 is logged in and profile 5, with every right off, is shown, so each click turns a
    // box on.
    data->LoginData.SecurityID = 0;
    auto form = makeForm();
    goTo(5);
    mwtest::typeInto(child<QLineEdit>(form.get(), "SecurityEdit"), QStringLiteral("Readers"));
    QStringList fields;
    for (const BindingRow& row : TSecurityForm::bindings()) {
        auto* box = qobject_cast<QCheckBox*>(child<QWidget>(form.get(), row.control));
        // Controls that are not check boxes and the Supervisor box are skipped.
        if (!box || QLatin1String(row.field) == QLatin1String("Supervisor"))
            continue;
        EXPECT_FALSE(box->isChecked()) << row.control;
        box->click();
        fields << QLatin1String(row.field);
    }
    // Thirty right boxes are expected in the binding table.
    EXPECT_EQ(fields.size(), 30);
    child<QPushButton>(form.get(), "SaveB")->click();
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(stored(5, "Security").toString(), QStringLiteral("Readers"));
    // Each clicked right must be stored as 1.
    for (const QString& f : fields)
        EXPECT_EQ(stored(5, f.toLatin1().constData()).toInt(), 1) << f.toStdString();
    EXPECT_EQ(stored(5, "Supervisor").toInt(), 0);
    // CanAddSecurity has no box, so it stays 0 as stored.
    EXPECT_EQ(stored(5, "CanAddSecurity").toInt(), 0) << "no box sets it";
}

TEST_P(SecurityFormTest, InsertStoresAProfileWithEveryRightOffAndCloseDropsTheRest)
{
    data->LoginData.SecurityID = 0;
    auto form = makeForm();
    child<QPushButton>(form.get(), "InsertB")->click();
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(u'\n').toStdString();
    // The new profile is the highest ID; being above 5 shows a new row was made rather than an
    // existing one reused.
    const int id = scalar(QStringLiteral("SELECT MAX(SecurityID) FROM security_profiles")).toInt();
    EXPECT_GT(id, 5);
    EXPECT_EQ(child<QLineEdit>(form.get(), "SecurityIDEdit")->text(), QString::number(id)) << "the new one on screen";
    EXPECT_TRUE(stored(id, "Security").toString().isEmpty());
    // Every right listed by TSecurityData is stored as 0 for the new profile.
    for (const SecurityRight& r : TSecurityData::rights())
        EXPECT_EQ(stored(id, r.field).toInt(), 0) << r.field;
    EXPECT_TRUE(changeable(form.get())) << "its name and rights are open at once";

    // An unsaved name followed by Close must leave the stored name empty.
    mwtest::typeInto(child<QLineEdit>(form.get(), "SecurityEdit"), QStringLiteral("Not kept"));
    child<QPushButton>(form.get(), "CloseB")->click();
    EXPECT_TRUE(stored(id, "Security").toString().isEmpty()) << "Close drops the unsaved name";
}

TEST_P(SecurityFormTest, DeleteRefusesAHeldProfileAndRemovesAnUnheldOne)
{
    data->LoginData.SecurityID = 0;
    auto form = makeForm();
    goTo(3);
    // Profile 3 is held by CLERK, so Delete refuses with a message giving the holder count and
    // keeps the row.
    child<QPushButton>(form.get(), "DeleteB")->click();
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("This profile cannot be deleted: 1 user holds it.")});
    EXPECT_EQ(stored(3, "Security").toString(), QStringLiteral("Clerks"));
    goTo(5);
    // Profile 5 has no holder and is deleted at once; the error count stays 1 and no question is
    // asked.
    child<QPushButton>(form.get(), "DeleteB")->click();
    EXPECT_EQ(talk.errors().size(), 1) << talk.errors().join(u'\n').toStdString();
    EXPECT_FALSE(stored(5, "Security").isValid()) << "deleted at once, without a question";
    EXPECT_TRUE(talk.questions().isEmpty());
}

TEST_P(SecurityFormTest, TheMainWindowOpensItForViewSecurity)
{
    TMainForm main(*data, help, talk);
    QStringList dialogs;
    main.showModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Security"));
        return int(QDialog::Rejected);
    };
    // The command is enabled for the default logged-in SUPERVISOR, and triggering it opens only
    // SecurityForm, titled "Security".
    auto* command = child<QAction>(&main, "Security1");
    EXPECT_TRUE(command->isEnabled()) << "SUPERVISOR holds every right";
    command->trigger();
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("SecurityForm")});
}

MW_INSTANTIATE_BACKENDS(SecurityFormTest);

} // namespace
