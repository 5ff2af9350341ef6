// The general settings on both backends: who may change which setting (the
// settings, group, counter and list tables refuse what the rights do not allow);
// OK checks everything before it stores anything and stores it as one unit; a
// start number left as shown keeps what another copy took meanwhile; the
// passwords are kept, set or cleared, never echoed.

#include "access/generalsettings.h"

#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "scriptedtalk.h"

#include <QProcess>

using namespace mw;

namespace {

class GeneralSettingsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("UPDATE settings SET SMTPPassword = 'mailsecret', FTPPassword = 'ftpsecret'"));
        sql(QStringLiteral("UPDATE id_counters SET AppStart = 500, ReqStart = 200"));
        settings().refresh();
    }
    QString location() const
    {
        const DatabaseLocation& l = m_testDb->location();
        return l.dialect == Dialect::SQLite ? l.directory : l.url;
    }
    TTable& settings()
    {
        TTable& t = data->SettingsTable;
        if (!t.active())
            t.open();
        return t;
    }
    void rights(bool system, bool general)
    {
        data->SecurityData.CanChangeSystem = system;
        data->SecurityData.CanChangeGeneral = general;
        data->SecurityData.CanAddUsers = false;
    }
    GeneralSettingsEdit unchanged()
    {
        GeneralSettingsEdit e;
        e.shown = readStartNumbers(data->database());
        e.typed = e.shown;
        const TSystemInfo& s = data->SystemInfo;
        e.vetColor = s.VetColor;
        e.rifColor = s.RIFColor;
        e.notRehireColor = s.NotRehireColor;
        return e;
    }
    QVariant setting(const char* field)
    {
        return scalar(QStringLiteral("SELECT %1 FROM settings").arg(QLatin1String(field)));
    }
    // Sets one field in the edited record and saves; whether it was stored.
    bool save(const char* field, const QVariant& value, const GeneralSettingsEdit& edit)
    {
        TTable& t = settings();
        if (t.state() == DataSetState::Browse)
            t.edit();
        if (field)
            t.setValue(QLatin1String(field), value);
        return saveGeneralSettings(*data, talk, edit);
    }

    mwtest::ScriptedTalk talk;
};

TEST_P(GeneralSettingsTest, EachRightChangesItsOwnSettingsOnly)
{
    const struct
    {
        const char* field;
        QVariant value;
        bool system, general, stored;
    } cases[] = {
        {"SMTPServer", QStringLiteral("mail.example.org"), true, false, true},
        {"SMTPServer", QStringLiteral("other.example.org"), false, true, false},
        {"PurgeDays", 90, false, true, true},
        {"AllowLogin", 1, false, true, true},
        {"NotRehireDays", 30, false, true, true},
        {"DefaultRIFDays", 30, false, true, false},
        {"AppIDStart", 3, false, true, false},
        {"FTPHost", QStringLiteral("ftp.example.org"), false, false, false},
        {"PurgeDays", 120, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " system " << c.system << " general " << c.general);
        rights(c.system, c.general);
        talk.clear();
        const QVariant before = setting(c.field);
        EXPECT_EQ(save(c.field, c.value, unchanged()), c.stored) << talk.errors().join(u'\n').toStdString();
        EXPECT_EQ(setting(c.field).toString(), c.stored ? c.value.toString() : before.toString());
        if (settings().state() != DataSetState::Browse)
            settings().cancel();
    }
}

TEST_P(GeneralSettingsTest, TheGroupsAndTheNotifyListFollowTheirRights)
{
    rights(false, true);
    TTable& groups = data->JobPostingIDTable;
    groups.open();
    groups.append();
    groups.setValue(QStringLiteral("JobPostingID"), QStringLiteral("PARKS"));
    EXPECT_THROW(groups.post(), DbError) << "groups need CanChangeSystem";
    groups.cancel();
    TTable& notify = data->NotifyTable;
    notify.open();
    notify.append();
    notify.setValue(QStringLiteral("UserID"), QStringLiteral("SUPERVISOR"));
    notify.setValue(QStringLiteral("JobPostingID"), QStringLiteral("PARKS"));
    EXPECT_NO_THROW(notify.post()) << "the notify list takes CanChangeGeneral";
    rights(false, false);
    EXPECT_THROW(notify.deleteRecord(), DbError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notify_list")).toInt(), 1);
}

TEST_P(GeneralSettingsTest, GroupsNeedAnIdentifierOfTheirOwnAndNotifyEntriesAPairOfTheirOwn)
{
    sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('PARKS', 'Parks'), "
                       "('IT', 'Information Technology')"));
    sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES ('SUPERVISOR', 'PARKS')"));
    TTable& groups = data->JobPostingIDTable;
    groups.open();
    auto addGroup = [&](const QString& id) {
        groups.append();
        groups.setValue(QStringLiteral("JobPostingID"), id);
        try {
            groups.post();
            return QString();
        } catch (const DbError& e) {
            groups.cancel();
            return e.message();
        }
    };
    EXPECT_TRUE(addGroup(QStringLiteral(" ")).contains(QLatin1String("needs a Job Posting ID")));
    EXPECT_TRUE(addGroup(QStringLiteral("parks")).contains(QLatin1String("already used")));
    EXPECT_EQ(addGroup(QStringLiteral("HEALTH")), QString());
    ASSERT_TRUE(groups.locate({QStringLiteral("JobPostingID")}, {QStringLiteral("IT")}));
    groups.edit();
    groups.setValue(QStringLiteral("Description"), QStringLiteral("IT Services"));
    EXPECT_NO_THROW(groups.post()) << "a group saved again keeps its own identifier";

    TTable& notify = data->NotifyTable;
    notify.open();
    auto addEntry = [&](const QString& user, const QString& group) {
        notify.append();
        notify.setValue(QStringLiteral("UserID"), user);
        notify.setValue(QStringLiteral("JobPostingID"), group);
        try {
            notify.post();
            return QString();
        } catch (const DbError& e) {
            notify.cancel();
            return e.message();
        }
    };
    EXPECT_TRUE(addEntry(QStringLiteral("SUPERVISOR"), QString()).contains(QLatin1String("needs a user and")));
    EXPECT_TRUE(addEntry(QStringLiteral("supervisor"), QStringLiteral("PARKS")).contains(QLatin1String("already")));
    EXPECT_EQ(addEntry(QStringLiteral("SUPERVISOR"), QStringLiteral("IT")), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM notify_list")).toInt(), 2);
}

TEST_P(GeneralSettingsTest, ARefusedValueStoresNothing)
{
    const struct
    {
        const char* what;
        const char* field;
        QVariant value;
        QString appStart, reqStart;
        const char* fault;
    } cases[] = {
        {"blank applicant number",
         nullptr,
         {},
         QString(),
         QStringLiteral("200"),
         "\"Applicant Start Number\" is empty"},
        {"requisition number too long",
         nullptr,
         {},
         QStringLiteral("500"),
         QStringLiteral("1234567"),
         "\"Requisition Start Number\" must be"},
        {"port out of range", "Port", 70000, QStringLiteral("500"), QStringLiteral("200"),
         "\"Port (E-Mail Settings)\""},
        {"negative layout value", "AppIDLength", -1, QStringLiteral("500"), QStringLiteral("200"), "AppIDLength"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        talk.clear();
        GeneralSettingsEdit edit = unchanged();
        edit.typed = {c.appStart, c.reqStart};
        edit.vetColor = 0x123456;
        TTable& t = settings();
        t.edit();
        t.setValue(QStringLiteral("SubjectSend"), QStringLiteral("Not stored"));
        EXPECT_FALSE(save(c.field, c.value, edit));
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QLatin1String(c.fault))) << talk.errors().first().toStdString();
        EXPECT_NE(setting("SubjectSend").toString(), QStringLiteral("Not stored"));
        EXPECT_NE(setting("VetColor").toInt(), 0x123456);
        EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 500);
        EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), 200);
        EXPECT_EQ(t.state(), DataSetState::Edit) << "what was typed stays to be mended";
        t.cancel();
    }
}

TEST_P(GeneralSettingsTest, AStartNumberLeftAsShownKeepsWhatAnotherCopyTook)
{
    GeneralSettingsEdit edit = unchanged();
    ASSERT_EQ(edit.shown.applicant, QStringLiteral("500"));
    QProcess copy;
    copy.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("numbers"), QStringLiteral("5")});
    ASSERT_TRUE(copy.waitForFinished(120000)) << copy.errorString().toStdString();
    ASSERT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 505);

    edit.typed.requisition = QStringLiteral("300"); // changed: stored
    EXPECT_TRUE(save("SubjectSend", QStringLiteral("Hello"), edit)) << talk.errors().join(u'\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 505);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), 300);
    EXPECT_EQ(setting("SubjectSend").toString(), QStringLiteral("Hello"));
}

TEST_P(GeneralSettingsTest, PasswordsAreKeptSetOrCleared)
{
    GeneralSettingsEdit edit = unchanged();
    EXPECT_TRUE(save(nullptr, {}, edit));
    EXPECT_EQ(setting("SMTPPassword").toString(), QStringLiteral("mailsecret")) << "empty keeps";
    edit.smtpPassword = {QStringLiteral("newmail"), false};
    edit.ftpPassword = {QString(), true};
    EXPECT_TRUE(save(nullptr, {}, edit));
    EXPECT_EQ(setting("SMTPPassword").toString(), QStringLiteral("newmail"));
    EXPECT_TRUE(setting("FTPPassword").isNull() || setting("FTPPassword").toString().isEmpty()) << "cleared";
    EXPECT_FALSE(passwordStored(*data, QStringLiteral("FTPPassword")));
    EXPECT_TRUE(passwordStored(*data, QStringLiteral("SMTPPassword")));
    for (const auto& said : talk.said())
        EXPECT_FALSE(said.text.contains(QLatin1String("secret")) || said.text.contains(QLatin1String("newmail")));
}

MW_INSTANTIATE_BACKENDS(GeneralSettingsTest);

} // namespace
