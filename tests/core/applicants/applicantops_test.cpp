// What the applicant window does with the current applicant, on both backends: a new
// applicant takes the next identifier; a delete takes the applications and the
// document along and stays whole when another running copy holds the record; a
// supervisor's new identifier carries the applications and the document along or is
// refused whole; the flag rules and the date buttons' days.

#include "applicants/applicantops.h"

#include "dbfixture.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// Each test starts with two requisitions and two applicants. Each applicant has an application to
// both requisitions and a document in the scan directory named after its identifier plus .pdf.
class ApplicantOpsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Paths are built as scans + id + .pdf, so the directory string returned here is used as a
        // prefix ending in a separator.
        scans = useScanDirectory();
        for (const char* req : {"000101", "000102"})
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle) VALUES (?, 'CLERK')"),
                {QLatin1String(req)});
        for (const char* id : {"00000001", "00000002"}) {
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Scanned) VALUES (?, ?, ?)"),
                {QLatin1String(id), QStringLiteral("SMITH, JOHN %1").arg(QLatin1String(id)), true});
            for (const char* req : {"000101", "000102"})
                sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"),
                    {QLatin1String(req), QLatin1String(id)});
            writeDocument(QLatin1String(id));
        }
        data->RefreshTables();
    }

    void writeDocument(const QString& id)
    {
        QFile f(scans + id + QStringLiteral(".pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The identifier is appended after a PDF header, so each document has distinct content.
        f.write("%PDF-1.4 " + id.toLatin1());
    }
    bool hasDocument(const QString& id) const { return QFile::exists(scans + id + QStringLiteral(".pdf")); }
    int count(const char* table, const QString& id)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ApplicantID = ?").arg(QLatin1String(table)), {id})
            .toInt();
    }
    void goTo(const QString& id)
    {
        // A failed locate stops the calling test at once.
        ASSERT_TRUE(data->ApplicantTable.locate({QStringLiteral("ApplicantID")}, {id})) << id.toStdString();
    }
    QString location() const
    {
        const DatabaseLocation& l = m_testDb->location();
        return l.dialect == Dialect::SQLite ? l.directory : l.url;
    }

    QString scans;
    ScriptedTalk talk;
};

} // namespace

TEST_P(ApplicantOpsTest, ANewApplicantTakesTheNextIdentifierAndItsPresets)
{
    const struct
    {
        qint64 counter;
        const char* id;
    } cases[] = {{42, "00000042"}, {123456789, "123456789"}};
    // With PurgeDays at 90, the new record's PurgeDate should come out as today plus 90.
    data->SystemInfo.PurgeDays = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        sql(QStringLiteral("UPDATE id_counters SET AppStart = ?"), {c.counter});
        EXPECT_EQ(insertApplicant(*data), QLatin1String(c.id));
        // The counter is raised by one when insertApplicant runs, before the record is saved.
        EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toLongLong(), c.counter + 1)
            << "the number is used up before anything is saved";
        TTable& t = data->ApplicantTable;
        ASSERT_EQ(t.state(), DataSetState::Insert);
        t.setValue(QStringLiteral("Name"), QStringLiteral("NEW, PERSON"));
        // The record is saved with only a name typed, so every other value checked below comes
        // from the presets.
        ASSERT_TRUE(saveApplicant(*data, talk)) << talk.errors().join(QLatin1Char('\n')).toStdString();
        QSqlQuery q = data->database().exec(
            QStringLiteral("SELECT RIF, Scanned, DoNotPurge, VeteranPreference, NotRehire, RIFExpires, "
                           "NotRehireExpires, DateLoaded, PurgeDate, ModifiedBy FROM applicants WHERE ApplicantID = ?"),
            {QLatin1String(c.id)});
        ASSERT_TRUE(q.next());
        // Columns 0 to 4 are the five flags RIF, Scanned, DoNotPurge, VeteranPreference and
        // NotRehire, and all start false.
        for (int flag = 0; flag < 5; ++flag)
            EXPECT_FALSE(q.value(flag).toBool()) << flag;
        EXPECT_TRUE(q.value(5).isNull());
        EXPECT_TRUE(q.value(6).isNull());
        // The stored dates are converted with fromStorage as the Date kind before they are
        // compared.
        EXPECT_EQ(TTable::fromStorage(q.value(7), FieldKind::Date).toDate(), data->today());
        EXPECT_EQ(TTable::fromStorage(q.value(8), FieldKind::Date).toDate(), data->today().addDays(90));
        EXPECT_EQ(q.value(9).toString(), QStringLiteral("SUPERVISOR"));
    }
}

TEST_P(ApplicantOpsTest, DeleteTakesTheApplicationsAndTheDocumentOnlyAfterYes)
{
    const QString id = QStringLiteral("00000001");
    goTo(id);
    // Answering no leaves the applicant, both applications and the document in place. The one
    // question asked is deleteApplicantQuestion.
    talk.answer({false});
    EXPECT_FALSE(deleteApplicant(*data, talk));
    EXPECT_EQ(talk.stopQuestions(), QStringList{deleteApplicantQuestion()});
    EXPECT_EQ(count("applicants", id), 1);
    EXPECT_EQ(count("applications", id), 2);
    EXPECT_TRUE(hasDocument(id));

    talk.answer({true});
    EXPECT_TRUE(deleteApplicant(*data, talk));
    EXPECT_EQ(count("applicants", id), 0);
    EXPECT_EQ(count("applications", id), 0) << "every requisition's application goes";
    EXPECT_FALSE(hasDocument(id));
    // The other applicant's applications and document are untouched.
    EXPECT_EQ(count("applications", QStringLiteral("00000002")), 2) << "the other applicant keeps his";
    EXPECT_TRUE(hasDocument(QStringLiteral("00000002")));

    // A missing document is no error.
    ASSERT_TRUE(QFile::remove(scans + QStringLiteral("00000002.pdf")));
    goTo(QStringLiteral("00000002"));
    talk.answer({true});
    EXPECT_TRUE(deleteApplicant(*data, talk));
    EXPECT_EQ(count("applicants", QStringLiteral("00000002")), 0);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(talk.warnings().isEmpty());
}

TEST_P(ApplicantOpsTest, DeleteStaysWholeWhileAnotherCopyHoldsTheApplicant)
{
    const QString id = QStringLiteral("00000001");
    QProcess holder;
    // In lock mode the probe holds the applicant's record and prints LOCKED once it has it.
    holder.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("lock"), id});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("LOCKED"));

    goTo(id);
    talk.answer({true});
    EXPECT_FALSE(deleteApplicant(*data, talk));
    ASSERT_EQ(talk.errors().size(), 1);
    // The single error must say both that nothing was deleted and that the record is locked.
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("not deleted"))) << talk.errors().first().toStdString();
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("locked"))) << talk.errors().first().toStdString();
    EXPECT_EQ(count("applicants", id), 1);
    EXPECT_EQ(count("applications", id), 2);
    EXPECT_TRUE(hasDocument(id));

    // Closing the probe's input ends it and releases the lock.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    talk.answer({true});
    EXPECT_TRUE(deleteApplicant(*data, talk)) << "the lock let go, the delete goes through";
    EXPECT_EQ(count("applications", id), 0);
}

TEST_P(ApplicantOpsTest, ANewIdentifierCarriesTheApplicationsAndTheDocumentOrIsRefusedWhole)
{
    const QString oldId = QStringLiteral("00000001");
    // A stray document exists for 00000077 with no applicant behind it, so taking that identifier
    // is refused because of the scanned application.
    writeDocument(QStringLiteral("00000077"));
    const struct
    {
        const char* newId;
        const char* why; // empty: accepted
    } refusals[] = {
        {"00000002", "Another applicant"},
        {"00000077", "scanned application"},
        {"../0001", "cannot be used"},
        {"", "needs an identifier"},
    };
    TTable& t = data->ApplicantTable;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.newId);
        // The messages are cleared each round, so exactly one error is expected per refusal.
        talk.clear();
        goTo(oldId);
        t.edit();
        t.setValue(QStringLiteral("ApplicantID"), QLatin1String(r.newId));
        EXPECT_FALSE(saveApplicant(*data, talk));
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QLatin1String(r.why))) << talk.errors().first().toStdString();
        EXPECT_EQ(t.state(), DataSetState::Edit) << "the record stays in editing with what was typed";
        // The refused edit is cancelled before the checks, so applications and the document are
        // compared against the old identifier only.
        t.cancel();
        EXPECT_EQ(count("applications", oldId), 2);
        EXPECT_TRUE(hasDocument(oldId));
    }

    talk.clear();
    goTo(oldId);
    t.edit();
    // An accepted new identifier moves both applications and renames the document, without raising
    // a warning.
    t.setValue(QStringLiteral("ApplicantID"), QStringLiteral("00000055"));
    ASSERT_TRUE(saveApplicant(*data, talk)) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count("applicants", oldId), 0);
    EXPECT_EQ(count("applicants", QStringLiteral("00000055")), 1);
    EXPECT_EQ(count("applications", oldId), 0);
    EXPECT_EQ(count("applications", QStringLiteral("00000055")), 2);
    EXPECT_FALSE(hasDocument(oldId));
    EXPECT_TRUE(hasDocument(QStringLiteral("00000055")));
    EXPECT_TRUE(talk.warnings().isEmpty());
}

TEST_P(ApplicantOpsTest, TheFlagsAndTheirExpiryDaysFollowTheUsersInput)
{
    const QDate today = data->today();
    // A fixed day in the future, used as an expiry that is already filled in.
    const QDate kept(2027, 1, 15);
    const struct
    {
        const char* what;
        ApplicantFlag flag;
        bool tick;
        QDate expiryBefore;
        int days;
        QDate expiryAfter;
    } cases[] = {
        {"RIF ticked, no day, 30 days", ApplicantFlag::RIF, true, {}, 30, today.addDays(30)},
        {"RIF ticked, no day, 0 days", ApplicantFlag::RIF, true, {}, 0, {}},
        {"RIF ticked, a day already", ApplicantFlag::RIF, true, kept, 30, kept},
        {"RIF cleared", ApplicantFlag::RIF, false, kept, 30, {}},
        {"not rehirable ticked, 365 days", ApplicantFlag::NotRehire, true, {}, 365, today.addDays(365)},
        {"not rehirable ticked, a day already", ApplicantFlag::NotRehire, true, kept, 365, kept},
        {"not rehirable cleared", ApplicantFlag::NotRehire, false, kept, 365, {}},
    };
    TTable& t = data->ApplicantTable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool rif = c.flag == ApplicantFlag::RIF;
        const QString flagField = rif ? QStringLiteral("RIF") : QStringLiteral("NotRehire");
        const QString expiryField = rif ? QStringLiteral("RIFExpires") : QStringLiteral("NotRehireExpires");
        (rif ? data->SystemInfo.DefaultRIFDays : data->SystemInfo.NotRehireDays) = c.days;
        // The stored flag is set to the opposite of the tick, so that setValue is a real change.
        // The expiry is either the case's starting day or NULL.
        sql(QStringLiteral("UPDATE applicants SET %1 = ?, %2 = ? WHERE ApplicantID = '00000001'")
                .arg(flagField, expiryField),
            {!c.tick, c.expiryBefore.isValid() ? QVariant(c.expiryBefore) : QVariant()});
        data->RefreshTables();
        goTo(QStringLiteral("00000001"));
        t.edit();
        t.setValue(flagField, c.tick);
        // The rule runs through flagChangedByUser, called after the value has been set.
        flagChangedByUser(*data, c.flag);
        EXPECT_EQ(t.fieldByName(expiryField).asDate(), c.expiryAfter);
        // Each case is saved, so the next UPDATE and refresh start from a record that is no longer
        // being edited.
        ASSERT_TRUE(saveApplicant(*data, talk));
    }

    // A day entered ticks the flag, and puts the record into editing.
    for (const ApplicantFlag flag : {ApplicantFlag::RIF, ApplicantFlag::NotRehire}) {
        const bool rif = flag == ApplicantFlag::RIF;
        const QString flagField = rif ? QStringLiteral("RIF") : QStringLiteral("NotRehire");
        sql(QStringLiteral("UPDATE applicants SET %1 = ?, %2 = ? WHERE ApplicantID = '00000002'")
                .arg(flagField, rif ? QStringLiteral("RIFExpires") : QStringLiteral("NotRehireExpires")),
            {false, kept});
        data->RefreshTables();
        goTo(QStringLiteral("00000002"));
        EXPECT_FALSE(t.fieldByName(flagField).asBoolean()) << "browsing onto the record changes nothing";
        EXPECT_EQ(t.state(), DataSetState::Browse);
        // Entering an expiry on a record that is only being browsed puts it into Edit and ticks
        // the matching flag.
        expiryEnteredByUser(*data, flag);
        EXPECT_EQ(t.state(), DataSetState::Edit);
        EXPECT_TRUE(t.fieldByName(flagField).asBoolean());
        ASSERT_TRUE(saveApplicant(*data, talk));
    }

    // Without an identifier the rules do nothing.
    data->SystemInfo.DefaultRIFDays = 30;
    // The appended record has no ApplicantID. With 30 RIF days set, a null expiry shows the rule
    // did nothing.
    t.append();
    t.setValue(QStringLiteral("RIF"), true);
    flagChangedByUser(*data, ApplicantFlag::RIF);
    EXPECT_TRUE(t.fieldByName(QStringLiteral("RIFExpires")).isNull());
    t.setValue(QStringLiteral("NotRehireExpires"), kept);
    expiryEnteredByUser(*data, ApplicantFlag::NotRehire);
    EXPECT_FALSE(t.fieldByName(QStringLiteral("NotRehire")).asBoolean());
    // Cancel discards the appended record.
    t.cancel();
}

MW_INSTANTIATE_BACKENDS(ApplicantOpsTest);

// An empty field gets today for PurgeDate and DateLoaded, and today plus the configured days for
// the two expiries. A field that already holds a day gets that day back unchanged.
TEST(ApplicantDatePresets, AnEmptyFieldStartsFromItsOwnDay)
{
    TSystemInfo settings;
    settings.DefaultRIFDays = 30;
    settings.NotRehireDays = 365;
    const QDate today(2026, 12, 13);
    const QDate inField(2026, 2, 1);
    const struct
    {
        ApplicantDate which;
        QDate empty;
    } cases[] = {{ApplicantDate::PurgeDate, today},
                 {ApplicantDate::DateLoaded, today},
                 {ApplicantDate::RIFExpires, today.addDays(30)},
                 {ApplicantDate::NotRehireExpires, today.addDays(365)}};
    for (const auto& c : cases) {
        // The enum is traced as an int.
        SCOPED_TRACE(static_cast<int>(c.which));
        EXPECT_EQ(datePreset(c.which, QDate(), settings, today), c.empty);
        EXPECT_EQ(datePreset(c.which, inField, settings, today), inField);
    }
}
