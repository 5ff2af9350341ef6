// Rules that run on edits, posts, deletes and filters of the table components.

#include "dbfixture.h"
#include "shared/identifiers.h"

#include <QSqlQuery>

using namespace mw;

// Adds two helpers to the store fixture: a row count for a condition, and a set of list entries
// that several tests start from.
class RulesTest : public mwtest::StoreTest
{
protected:
    // The table and condition are pasted into the statement text and only the binds go as
    // parameters, so callers pass fixed names and conditions; "1 = 1" counts every row.
    int count(const QString& table, const QString& where, const QVariantList& binds)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), binds).toInt();
    }
    // Inserts the same three pairs into both notify_list and restrict_list: ANN/IT, ANN/PARKS and
    // BOB/IT. Each list then holds three rows, two of them ANN's and two of them under IT.
    void addListEntries()
    {
        for (const char* table : {"notify_list", "restrict_list"})
            sql(QStringLiteral("INSERT INTO %1 (UserID, JobPostingID) VALUES (?, ?), (?, ?), (?, ?)")
                    .arg(QLatin1String(table)),
                {QStringLiteral("ANN"), QStringLiteral("IT"), QStringLiteral("ANN"), QStringLiteral("PARKS"),
                 QStringLiteral("BOB"), QStringLiteral("IT")});
    }
};

// Renaming a user carries the new identifier into both list tables, and deleting the user removes
// that user's entries from both.
TEST_P(RulesTest, UserIdentifierChangesAndDeletesReachTheLists)
{
    addListEntries();
    TTable& users = data->UserSettingsTable;
    users.append();
    users.setValue(QStringLiteral("UserID"), QStringLiteral("CAROL"));
    users.setValue(QStringLiteral("SecurityID"), 1);
    users.post(); // a new user leaves everybody's entries alone
    users.append();
    users.setValue(QStringLiteral("UserID"), QStringLiteral("ANN"));
    users.setValue(QStringLiteral("SecurityID"), 1);
    users.post();
    // ANN's two notify entries were there before her user record; posting that record neither
    // added to them nor removed any.
    EXPECT_EQ(count(QStringLiteral("notify_list"), QStringLiteral("UserID = ?"), {QStringLiteral("ANN")}), 2);

    users.append(); // a new user begun and cancelled: the rename below still cascades
    users.cancel();
    // The cancelled append must not leave the table off the record; the rename below is made on
    // the located ANN.
    ASSERT_TRUE(users.locate({QStringLiteral("UserID")}, {QStringLiteral("ANN")}));
    users.edit();
    users.setValue(QStringLiteral("UserID"), QStringLiteral("ANNE"));
    users.post();
    // Both lists now show ANNE twice in place of ANN, and BOB's single entry is untouched.
    for (const QString& table : {QStringLiteral("notify_list"), QStringLiteral("restrict_list")}) {
        EXPECT_EQ(count(table, QStringLiteral("UserID = ?"), {QStringLiteral("ANNE")}), 2);
        EXPECT_EQ(count(table, QStringLiteral("UserID = ?"), {QStringLiteral("BOB")}), 1);
    }
    ASSERT_TRUE(users.locate({QStringLiteral("UserID")}, {QStringLiteral("ANNE")}));
    // Deleting ANNE takes her two entries out of each list: 3 - 2 leaves only BOB's row in each.
    users.deleteRecord();
    EXPECT_EQ(count(QStringLiteral("notify_list"), QStringLiteral("1 = 1"), {}), 1);
    EXPECT_EQ(count(QStringLiteral("restrict_list"), QStringLiteral("1 = 1"), {}), 1);
}

// Renaming a job posting group rewrites the list entries, while requisitions keep the old group
// name.
TEST_P(RulesTest, GroupChangesCascadeButRequisitionsAndUsersKeepTheOldName)
{
    addListEntries();
    sql(QStringLiteral("INSERT INTO job_postings (JobPostingID) VALUES (?), (?)"),
        {QStringLiteral("IT"), QStringLiteral("PARKS")});
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, ?)"),
        {QStringLiteral("000001"), QStringLiteral("IT")});
    TTable& groups = data->JobPostingIDTable;
    // The group rows came in by statement, so the table is refreshed before it is searched.
    groups.refresh();
    ASSERT_TRUE(groups.locate({QStringLiteral("JobPostingID")}, {QStringLiteral("IT")}));
    groups.edit();
    groups.setValue(QStringLiteral("JobPostingID"), QStringLiteral("TECH"));
    groups.post();
    // Two entries now carry TECH: ANN's and BOB's, which were both under IT.
    EXPECT_EQ(count(QStringLiteral("notify_list"), QStringLiteral("JobPostingID = ?"), {QStringLiteral("TECH")}), 2);
    // The requisition still names IT; the rename does not reach requisitions.
    EXPECT_EQ(count(QStringLiteral("requisitions"), QStringLiteral("JobPostingID = ?"), {QStringLiteral("IT")}), 1);

    ASSERT_TRUE(groups.locate({QStringLiteral("JobPostingID")}, {QStringLiteral("PARKS")}));
    // Deleting PARKS removes ANN's PARKS entry from restrict_list, which leaves two of its three
    // rows.
    groups.deleteRecord();
    EXPECT_EQ(count(QStringLiteral("restrict_list"), QStringLiteral("JobPostingID = ?"), {QStringLiteral("PARKS")}), 0);
    EXPECT_EQ(count(QStringLiteral("restrict_list"), QStringLiteral("1 = 1"), {}), 2);
}

// Posting a requisition rewrites its address list, stamps who modified it, and keeps the
// department contact entry in step with the delivery values.
TEST_P(RulesTest, RequisitionAddressesAndDepartmentContacts)
{
    TTable& reqs = data->RequestionTable;
    reqs.append();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000001"));
    reqs.setValue(QStringLiteral("Contact"), QStringLiteral("Dana Fox"));
    reqs.setValue(QStringLiteral("EMailAddress"), QStringLiteral("dana@example.com;boss@example.com"));
    reqs.setValue(QStringLiteral("MaxFiles"), 500);
    reqs.post();
    // On post, the semicolon between the two addresses has become a comma.
    EXPECT_EQ(reqs.value(QStringLiteral("EMailAddress")).toString(),
              QStringLiteral("dana@example.com,boss@example.com"));
    EXPECT_EQ(reqs.value(QStringLiteral("ModifiedBy")).toString(), QStringLiteral("SUPERVISOR"));
    // The contact entry is created under the requisition's contact name and holds only the first
    // of the two addresses.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT EMailAddress FROM dept_contacts WHERE Contact = ?"), {QStringLiteral("Dana Fox")})
            .toString(),
        QStringLiteral("dana@example.com"));

    // Saving with no change of the delivery values leaves the contact alone.
    const QDate yesterday = data->today().addDays(-1);
    // The entry is back-dated so that a rewrite would show up as a changed Updated day.
    sql(QStringLiteral("UPDATE dept_contacts SET Updated = ?"), {yesterday});
    // Fixes the rule clock to the day the assertions below compare against.
    mw::Clock::setToday(data->today());
    reqs.edit();
    reqs.setValue(QStringLiteral("PositionTitle"), QStringLiteral("Clerk"));
    reqs.post();
    // The edit changed only PositionTitle, so Updated keeps the back-dated day: the entry was not
    // rewritten.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Updated FROM dept_contacts")).toString(), yesterday.toString(Qt::ISODate));

    // Changing only the HTML flag updates the entry and its day.
    reqs.edit();
    // SendAsHTML counts as a delivery value, so changing it alone is enough to rewrite the
    // contact.
    reqs.setValue(QStringLiteral("SendAsHTML"), true);
    reqs.post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SendAsHTML FROM dept_contacts")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Updated FROM dept_contacts")).toString(),
              data->today().toString(Qt::ISODate));
    // The entry is updated in place; no second contact row appears.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dept_contacts")).toInt(), 1);
}

TEST_P(RulesTest, ANewRequisitionMakesItsContactWhateverTheLastEditStartedFrom)
{
    // An edit of one requisition, then a new one whose delivery values equal what that
    // edit started from: the new requisition starts from nothing, so its contact is made.
    TTable& reqs = data->RequestionTable;
    // The first post creates the contact for the first contact name.
    reqs.append();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000001"));
    reqs.setValue(QStringLiteral("Contact"), QStringLiteral("Dana Fox"));
    reqs.setValue(QStringLiteral("EMailAddress"), QStringLiteral("dept@example.com"));
    reqs.setValue(QStringLiteral("MaxFiles"), 500);
    reqs.post();
    // This edit leaves the delivery values as they were, so its old and new delivery values are
    // equal.
    reqs.edit();
    reqs.setValue(QStringLiteral("PositionTitle"), QStringLiteral("Clerk"));
    reqs.post();
    // The new requisition repeats those delivery values, but an insert has no old values to
    // compare with. That counts as a change, and a contact is made for the second contact name.
    reqs.append();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000002"));
    reqs.setValue(QStringLiteral("Contact"), QStringLiteral("Lee Park"));
    reqs.setValue(QStringLiteral("EMailAddress"), QStringLiteral("dept@example.com"));
    reqs.setValue(QStringLiteral("MaxFiles"), 500);
    reqs.post();
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT MaxFiles FROM dept_contacts WHERE Contact = ?"), {QStringLiteral("Lee Park")})
            .toInt(),
        500);
}

// A restricted user works with the requisitions of her own job posting groups, and
// her list shows no other: a requisition she saves, new or edited, belongs to one of
// them, or nothing is stored. Other users' requisitions need no group.
TEST_P(RulesTest, ARestrictedUsersRequisitionBelongsToOneOfHerGroups)
{
    // CLERK is inserted directly as a restricted user. Her groups follow as HEALTH and PARKS, and
    // one requisition already sits in HEALTH for the edit cases.
    sql(QStringLiteral("INSERT INTO users (UserID, SecurityID, Restricted) VALUES ('CLERK', 1, 1)"));
    sql(QStringLiteral("INSERT INTO restrict_list (UserID, JobPostingID) VALUES ('CLERK', 'HEALTH'), "
                       "('CLERK', 'PARKS')"));
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES ('000100', 'HEALTH')"));
    // The login is given in lower case and still finds the upper-case CLERK row.
    ASSERT_TRUE(data->CheckUser(QStringLiteral("clerk"), QString(), false));
    ASSERT_TRUE(data->LoginData.Restricted);
    TTable& reqs = data->RequestionTable;
    // With the filter on, the requisition table shows only requisitions of her groups.
    reqs.setFiltered(true); // her list
    // Refreshes before locating, so the answer reflects what is stored at that moment, not what
    // the table last read.
    auto listed = [&](const QString& number) {
        reqs.refresh();
        return reqs.locate({QStringLiteral("ReqNumber")}, {number});
    };
    // Reads the group straight from the requisitions table, bypassing the table component and its
    // filter.
    auto group = [&](const QString& number) {
        return scalar(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"), {number}).toString();
    };
    const QString noGroup = QStringLiteral("A requisition needs one of your job posting groups; the requisition was "
                                           "not saved.");
    // The refusal quotes the group exactly as typed, trailing space included.
    auto notHers = [](const char* g) {
        return QStringLiteral("The job posting group \"%1\" is not one of your groups; the requisition was not saved.")
            .arg(QLatin1String(g));
    };
    // The inserts come first, then the edits of 000100. The refused edits leave it in HEALTH, so
    // the last edit case moves it to PARKS.
    const struct
    {
        const char* number;
        bool inserting; // else an edit of her requisition 000100
        const char* group;
        QString refusal; // empty: stored, and in her list
    } cases[] = {
        {"000201", true, "", noGroup},
        {"000202", true, "POLICE", notHers("POLICE")},
        {"000203", true, "HEALTHX", notHers("HEALTHX")}, // begins with a group of hers
        {"000204", true, "HEALTH ", notHers("HEALTH ")}, // her list would not show it
        {"000205", true, "HEALTH", {}},
        {"000206", true, "parks", {}}, // her group in another letter case
        {"000100", false, "", noGroup},
        {"000100", false, "POLICE", notHers("POLICE")},
        {"000100", false, "PARKS", {}},
    };
    // HEALTHX is refused although it begins with HEALTH, and "HEALTH " is refused for its space.
    // The lower-case parks is accepted, so membership is an exact match that ignores letter case.
    for (const auto& c : cases) {
        const QString number = QLatin1String(c.number);
        SCOPED_TRACE(std::string(c.number) + " \"" + c.group + "\"");
        if (c.inserting) {
            reqs.append();
            reqs.setValue(QStringLiteral("ReqNumber"), number);
        } else {
            // Each edit needs 000100 in her filtered list. It stays listed because every refused
            // edit is cancelled.
            ASSERT_TRUE(listed(number));
            reqs.edit();
        }
        // Taken before the change, so a refusal can be checked to have left the stored group
        // untouched.
        const QString before = group(number);
        reqs.setValue(QStringLiteral("JobPostingID"), QLatin1String(c.group));
        // The group is stored as typed (parks stays lower case), and her filtered list still shows
        // the requisition.
        if (c.refusal.isEmpty()) {
            reqs.post();
            EXPECT_EQ(group(number).toStdString(), c.group);
            EXPECT_TRUE(listed(number));
            continue;
        }
        // A refused post throws DbError with the exact message. It keeps the table in Insert or
        // Edit, so the user could correct the group instead of losing the record.
        try {
            reqs.post();
            ADD_FAILURE() << "saved";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message().toStdString(), c.refusal.toStdString());
            EXPECT_EQ(reqs.state(), c.inserting ? DataSetState::Insert : DataSetState::Edit);
        }
        // After cancel, a refused insert leaves no row and a refused edit leaves the row with its
        // earlier group.
        reqs.cancel();
        EXPECT_EQ(count(QStringLiteral("requisitions"), QStringLiteral("ReqNumber = ?"), {number}),
                  c.inserting ? 0 : 1);
        EXPECT_EQ(group(number).toStdString(), before.toStdString());
    }

    // An unrestricted user's requisition needs no group, nor one of his.
    ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
    // The supervisor login is unrestricted. The filter is also turned off so that 000100, now in
    // PARKS, can be located.
    ASSERT_FALSE(data->LoginData.Restricted);
    reqs.setFiltered(false);
    reqs.append();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000301"));
    // A requisition with no group at all is accepted for this user.
    reqs.post();
    ASSERT_TRUE(reqs.locate({QStringLiteral("ReqNumber")}, {QStringLiteral("000100")}));
    reqs.edit();
    reqs.setValue(QStringLiteral("JobPostingID"), QStringLiteral("POLICE"));
    reqs.post();
    EXPECT_EQ(count(QStringLiteral("requisitions"), QStringLiteral("ReqNumber = ?"), {QStringLiteral("000301")}), 1);
    // The group reads back empty, since the post stored no group for 000301.
    EXPECT_TRUE(group(QStringLiteral("000301")).isEmpty());
    EXPECT_EQ(group(QStringLiteral("000100")), QStringLiteral("POLICE"));
}

// A requisition's applications go by its number: a new number carries them along in
// the same post, and a number that cannot be taken changes nothing at all.
TEST_P(RulesTest, ANewRequisitionNumberCarriesItsApplicationsOrChangesNothing)
{
    // Three requisitions, 123, 0123 and 1234, each have applications of applicants 00000001 and
    // 00000002. 123 and 0123 are distinct numbers because numbers compare as text.
    for (const char* req : {"123", "0123", "1234"}) {
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, 'HEALTH')"),
            {QLatin1String(req)});
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, '00000001'), (?, '00000002')"),
            {QLatin1String(req), QLatin1String(req)});
    }
    // Left behind without its requisition.
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('0999', '00000002')"));
    // Every requisition (number/group) and application (number:applicant), sorted.
    auto stored = [&] {
        // Requisitions are marked with "/" and applications with ":". The list is sorted, so the
        // comparison does not depend on the order the database returns rows.
        QStringList rows;
        for (const char* select :
             {"SELECT ReqNumber, JobPostingID FROM requisitions", "SELECT ReqNumber, ApplicantID FROM applications"}) {
            const QString mark = QLatin1String(select).contains(QLatin1String("requisitions")) ? QStringLiteral("/")
                                                                                               : QStringLiteral(":");
            QSqlQuery q = data->database().exec(QLatin1String(select));
            while (q.next())
                rows << q.value(0).toString() + mark + q.value(1).toString();
        }
        rows.sort();
        return rows;
    };
    TTable& reqs = data->RequestionTable;
    // The rows were inserted by statement, so the table is refreshed before it is searched.
    reqs.refresh();
    const QStringList before = stored();
    const struct
    {
        const char* number;
        const char* refusal;
    } refusals[] = {
        {"1234", "There is a requisition 1234 already."}, // another requisition's
        {"0999", "Applications of the same applicants are already stored under the requisition number \"0999\"; "
                 "the requisition was not saved."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.number);
        // Each attempt starts again from requisition 123.
        ASSERT_TRUE(reqs.locate({QStringLiteral("ReqNumber")}, {QStringLiteral("123")}));
        reqs.edit();
        reqs.setValue(QStringLiteral("ReqNumber"), QLatin1String(r.number));
        try {
            reqs.post();
            ADD_FAILURE() << "saved";
        } catch (const DbError& e) {
            // Only the start of the message is fixed; the refusal may say more after it.
            EXPECT_TRUE(e.message().startsWith(QLatin1String(r.refusal))) << e.message().toStdString();
            EXPECT_EQ(reqs.state(), DataSetState::Edit);
        }
        reqs.cancel();
        // After the refusal and cancel, every requisition and application is exactly as before, so
        // no part of the renumbering was kept.
        EXPECT_EQ(stored().join(QLatin1Char(' ')).toStdString(), before.join(QLatin1Char(' ')).toStdString());
    }

    ASSERT_TRUE(reqs.locate({QStringLiteral("ReqNumber")}, {QStringLiteral("123")}));
    reqs.edit();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("0555"));
    // 0555 is free and no applications sit under it, so the rename goes through.
    reqs.post();
    // 123's requisition and both its applications now carry 0555. 0123, 1234 and the orphan under
    // 0999 are unchanged, and the list is in text order.
    EXPECT_EQ(stored().join(QLatin1Char(' ')).toStdString(),
              "0123/HEALTH 0123:00000001 0123:00000002 0555/HEALTH 0555:00000001 0555:00000002 0999:00000002 "
              "1234/HEALTH 1234:00000001 1234:00000002");
    // The application list finds them under the new number, with their requisition's group.
    TTable& apps = data->ApplicationTable;
    // With the application filter on, ReqNumberFilter selects by requisition number: 0555 finds
    // both moved applications and 123 finds none.
    apps.setFiltered(true);
    for (const auto& [number, found] : {std::pair{"0555", 2}, {"123", 0}}) {
        data->ReqNumberFilter = QLatin1String(number);
        apps.refresh();
        EXPECT_EQ(apps.recordCount(), found) << number;
    }
    data->ReqNumberFilter = QStringLiteral("0555");
    apps.refresh();
    // The PostingID lookup follows the application to its renumbered requisition and shows HEALTH.
    EXPECT_EQ(apps.value(QStringLiteral("PostingID")).toString().toStdString(), "HEALTH");
}

TEST_P(RulesTest, OldValuesAreWhatTheEditStartedFromUntilItsPostIsDone)
{
    sql(QStringLiteral("INSERT INTO dept_contacts (Contact, MaxFiles) VALUES (?, ?)"), {QStringLiteral("A"), 3});
    // EMailTable shows the dept_contacts row inserted above, with MaxFiles 3.
    TTable& t = data->EMailTable;
    t.refresh();
    t.first();
    QVariant seenAfterPost;
    // Captures the old value as the afterPost hook sees it, while the post is still in progress.
    t.afterPost = [&](TTable& posted) { seenAfterPost = posted.fieldByName(QStringLiteral("MaxFiles")).oldValue(); };
    // The field handle is taken once and read after each step, so it reports the table's current
    // state rather than a copy.
    const TField f = t.fieldByName(QStringLiteral("MaxFiles"));
    EXPECT_EQ(f.oldValue().toInt(), 3); // outside an edit: the value itself

    t.edit();
    t.setValue(QStringLiteral("MaxFiles"), 7);
    // During the edit, oldValue keeps what the edit started from (3) while value shows the new 7.
    EXPECT_EQ(f.oldValue().toInt(), 3);
    EXPECT_EQ(f.value().toInt(), 7);
    t.post();
    // Inside afterPost the old value is still 3; it moves on only once the post has finished.
    EXPECT_EQ(seenAfterPost.toInt(), 3);
    // After the post, 7 is the value new edits will start from.
    EXPECT_EQ(f.oldValue().toInt(), 7);

    t.edit();
    t.setValue(QStringLiteral("MaxFiles"), 8);
    t.cancel();
    // A cancelled edit does not move the old value; it stays 7, not 8.
    EXPECT_EQ(f.oldValue().toInt(), 7);

    t.append();
    t.setValue(QStringLiteral("Contact"), QStringLiteral("B"));
    t.setValue(QStringLiteral("MaxFiles"), 1);
    // A new record has nothing to start from, so its old value is null both during the insert and
    // in afterPost.
    EXPECT_TRUE(f.oldValue().isNull());
    t.post();
    EXPECT_TRUE(seenAfterPost.isNull());
    // The hook holds a reference to the local seenAfterPost, so it is cleared before that local
    // goes out of scope.
    t.afterPost = nullptr;
}

TEST_P(RulesTest, ApplicantPurgeDateFollowsTheExpiryDates)
{
    // The stored purge date becomes the latest of the three dates given, with empty dates ignored;
    // all dates are in MM/DD/YYYY form.
    const struct
    {
        const char* purge;
        const char* rif;
        const char* notRehire;
        const char* expected;
    } cases[] = {
        {"01/01/2027", "06/01/2027", "", "06/01/2027"},           // before the RIF expiry: raised to it
        {"01/01/2027", "03/01/2027", "05/01/2027", "05/01/2027"}, // the later of the two
        {"09/01/2027", "03/01/2027", "05/01/2027", "09/01/2027"}, // after both: kept
        {"05/01/2027", "05/01/2027", "", "05/01/2027"},           // equal counts as not later
        {"", "", "", ""},                                         // nothing to go by: stays empty
    };
    TTable& t = data->ApplicantTable;
    int n = 0;
    for (const auto& c : cases) {
        t.append();
        // Identifiers 1 to 5 are plain, so the identifier rule does not get in the way.
        t.setValue(QStringLiteral("ApplicantID"), QString::number(++n));
        t.setValue(QStringLiteral("PurgeDate"), QLatin1String(c.purge));
        t.setValue(QStringLiteral("RIFExpires"), QLatin1String(c.rif));
        t.setValue(QStringLiteral("NotRehireExpires"), QLatin1String(c.notRehire));
        t.post();
        // For example, purge 01/01/2027 with RIF expiry 03/01/2027 and not-rehire expiry
        // 05/01/2027 becomes 05/01/2027, and an equal date leaves the purge date as it was.
        EXPECT_EQ(t.fieldByName(QStringLiteral("PurgeDate")).asString(), QLatin1String(c.expected)) << n;
        // Every applicant post also stamps ModifiedDate with today.
        EXPECT_EQ(t.fieldByName(QStringLiteral("ModifiedDate")).asDate(), data->today());
    }
}

TEST_P(RulesTest, ReviewingStampsTheApproverButCommentsDoNot)
{
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"),
        {QStringLiteral("000001"), QStringLiteral("00000001")});
    TTable& t = data->ApplicationTable;
    // The application was inserted by statement, so the table is refreshed before it is read.
    t.refresh();
    t.first();
    t.edit();
    t.setValue(QStringLiteral("Comments"), QStringLiteral("called back"));
    t.post();
    // A comments-only edit stamps ModifiedBy but leaves ApprovedBy null.
    EXPECT_TRUE(t.fieldByName(QStringLiteral("ApprovedBy")).isNull());
    EXPECT_EQ(t.value(QStringLiteral("ModifiedBy")).toString(), QStringLiteral("SUPERVISOR"));
    t.edit();
    // Setting Reviewed stamps both the approver and the approval day.
    t.setValue(QStringLiteral("Reviewed"), true);
    t.post();
    EXPECT_EQ(t.value(QStringLiteral("ApprovedBy")).toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(t.fieldByName(QStringLiteral("ApprovedDate")).asDate(), data->today());
}

TEST_P(RulesTest, FiltersDecideWhatTheViewsShow)
{
    // The requisitions are 123999 in lower-case "it", 912399 in ITX, and 999123 and 555555 in
    // PARKS.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, ?), (?, ?), (?, ?), (?, ?)"),
        {QStringLiteral("123999"), QStringLiteral("it"), QStringLiteral("912399"), QStringLiteral("ITX"),
         QStringLiteral("999123"), QStringLiteral("PARKS"), QStringLiteral("555555"), QStringLiteral("PARKS")});
    TTable& reqs = data->RequestionTable;
    reqs.setFiltered(true);
    // The filtered requisition table needs at least one filter set to show anything.
    EXPECT_EQ(reqs.recordCount(), 0) << "with both filters empty no requisition passes";
    // The requisition number is matched exactly: a number inside another is another requisition.
    for (const auto& [number, count] : {std::pair{"123999", 1}, {"123", 0}, {"12399", 0}}) {
        data->ReqNumberFilter = QLatin1String(number);
        reqs.refresh();
        EXPECT_EQ(reqs.recordCount(), count) << number;
    }
    data->ReqNumberFilter.clear();
    // "It" matches both "it" and "ITX": the group filter is a case-insensitive prefix match,
    // unlike the restricted-group check.
    data->PostingGroupFilter = QStringLiteral("It");
    reqs.refresh();
    EXPECT_EQ(reqs.recordCount(), 2) << "group starts with the filter, any case";

    // 123999/0001 is not reviewed, 555555/0001 has a null Reviewed, and 555555/0002 is reviewed.
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed) VALUES "
                       "(?, ?, ?), (?, ?, ?), (?, ?, ?)"),
        {QStringLiteral("123999"), QStringLiteral("0001"), 0, QStringLiteral("555555"), QStringLiteral("0001"),
         QVariant(), QStringLiteral("555555"), QStringLiteral("0002"), 1});
    TTable& apps = data->ApplicationTable;
    data->UnreviewedOnly = true;
    apps.setFiltered(true);
    EXPECT_EQ(apps.recordCount(), 2) << "an empty Reviewed counts as not reviewed";
    // After LoadReviewGroup with the lower-case group name, one of the two unreviewed applications
    // remains. Of those two, only 555555/0001 sits under a PARKS requisition.
    data->LoadReviewGroup(QStringLiteral("parks"));
    apps.refresh();
    EXPECT_EQ(apps.recordCount(), 1);
    data->UnreviewedOnly = false;
    // With the unreviewed filter off, only applicant 0002 contains a 2.
    data->ApplicantSearchText = QStringLiteral("2");
    apps.refresh();
    EXPECT_EQ(apps.recordCount(), 1);

    // A restricted user sees only applications of his permitted requisitions.
    data->LoginData.Restricted = true;
    // The permitted group "it" yields only 123999. ITX is left out, so this list takes the group
    // whole, not as a prefix, and ignores case.
    data->PermittedGroups = {QStringLiteral("it")};
    data->LoadPermittedRequisitions();
    EXPECT_EQ(data->ReqNumberList, QStringList{QStringLiteral("123999")});
    // "0" appears in every applicant identifier, yet only the application under the permitted
    // requisition 123999 passes.
    data->ApplicantSearchText = QStringLiteral("0");
    apps.refresh();
    EXPECT_EQ(apps.recordCount(), 1);
    EXPECT_EQ(apps.value(QStringLiteral("ReqNumber")).toString(), QStringLiteral("123999"));

    // Profile 0 and its users stay hidden from the lists.
    data->UserSettingsTable.setFiltered(true);
    // An empty UserIDFilter shows no users.
    EXPECT_EQ(data->UserSettingsTable.recordCount(), 0);
    // The lower-case filter still finds the one stored user.
    data->UserIDFilter = QStringLiteral("supervisor");
    data->UserSettingsTable.refresh();
    EXPECT_EQ(data->UserSettingsTable.recordCount(), 1);
    data->SecurityTable.setFiltered(true);
    EXPECT_EQ(data->SecurityTable.recordCount(), 0);
}

// Applicant identifiers and requisition numbers become file and directory names:
// the table layer refuses one that could lead elsewhere, naming it shown safely.
TEST_P(RulesTest, IdentifiersThatCouldNameAnotherPlaceAreRefusedWhenSaved)
{
    // Each key field is paired with the words the refusal uses for it. ApplicationTable appears
    // twice because both of its keys are checked.
    const struct
    {
        TTable* table;
        const char* field;
        const char* what;
    } keys[] = {
        {&data->ApplicantTable, "ApplicantID", "applicant identifier"},
        {&data->RequestionTable, "ReqNumber", "requisition number"},
        {&data->ApplicationTable, "ApplicantID", "applicant identifier"},
        {&data->ApplicationTable, "ReqNumber", "requisition number"},
    };
    // Each bad value is paired with the reason the refusal must give; the two path separators are
    // a forward slash and a backslash.
    const struct
    {
        QString value;
        const char* why;
    } values[] = {
        {QStringLiteral("../etc"), "contains a path separator"},
        {QStringLiteral("a\\b"), "contains a path separator"},
        {QStringLiteral(".."), "contains \"..\""},
        {QStringLiteral("12\n34"), "contains a control character"},
        {QStringLiteral("x\x1b[2J"), "contains a control character"},
    };
    for (const auto& k : keys) {
        TTable& t = *k.table;
        for (const auto& v : values) {
            // printableText is used in the trace as well, so control characters do not garble the
            // test output.
            SCOPED_TRACE(std::string(k.field) + " " + printableText(v.value).toStdString());
            t.append();
            // An application needs both keys, so the other one is set to a plain value and only
            // the bad key can cause the refusal.
            if (&t == &data->ApplicationTable) // the other key plain
                t.setValue(QLatin1String(k.field) == QLatin1String("ApplicantID") ? QStringLiteral("ReqNumber")
                                                                                  : QStringLiteral("ApplicantID"),
                           QStringLiteral("000001"));
            t.setValue(QLatin1String(k.field), v.value);
            try {
                t.post();
                ADD_FAILURE() << "saved";
            } catch (const DbError& e) {
                // The message names the field, shows the value through printableText, and gives
                // the reason.
                EXPECT_TRUE(
                    e.message().contains(QStringLiteral("%1 \"%2\" %3")
                                             .arg(QLatin1String(k.what), printableText(v.value), QLatin1String(v.why))))
                    << e.message().toStdString();
                // The message itself carries no raw newline or escape character.
                EXPECT_FALSE(e.message().contains(QChar(u'\n')) || e.message().contains(QChar(0x1b)));
            }
            // Cancel after each refusal, so the next append starts from Browse.
            t.cancel();
        }
    }
    // No bad identifier reached any of the three tables.
    for (const char* table : {"applicants", "requisitions", "applications"})
        EXPECT_EQ(count(QLatin1String(table), QStringLiteral("1 = 1"), {}), 0) << table;

    // A plain identifier is saved; one stored before the rule does not keep the
    // record's other fields from being edited, but it cannot be given one either.
    TTable& applicants = data->ApplicantTable;
    applicants.append();
    // A dash, a dot and a space are all allowed in an identifier.
    applicants.setValue(QStringLiteral("ApplicantID"), QStringLiteral("AB-12.3 x"));
    applicants.post();
    // The slash-bearing identifier is written by statement, so the table-layer rule never sees it.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
        {QStringLiteral("old/one"), QStringLiteral("Old")});
    applicants.refresh();
    ASSERT_TRUE(applicants.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("old/one")}));
    applicants.edit();
    applicants.setValue(QStringLiteral("Name"), QStringLiteral("Older"));
    // The key is unchanged here, so the post is accepted despite the stored slash.
    applicants.post();
    ASSERT_TRUE(applicants.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("AB-12.3 x")}));
    applicants.edit();
    applicants.setValue(QStringLiteral("ApplicantID"), QStringLiteral("AB/12"));
    // Giving an existing record a key with a slash is refused like a new record would be.
    EXPECT_THROW(applicants.post(), DbError);
    applicants.cancel();
    EXPECT_EQ(count(QStringLiteral("applicants"), QStringLiteral("Name = ?"), {QStringLiteral("Older")}), 1);
    EXPECT_EQ(count(QStringLiteral("applicants"), QStringLiteral("ApplicantID = ?"), {QStringLiteral("AB/12")}), 0);
}

// TEST_P cases run only once instantiated; this macro supplies their parameter values.
MW_INSTANTIATE_BACKENDS(RulesTest);
