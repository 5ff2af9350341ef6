/*
 * Dialog that edits users. The user table is bound through a record form with a grid, and each
 * user's restrict and notify lists each have a list form. Whenever the current user record
 * changes, followUser filters both lists to that user's ID, resets the password fields and
 * reapplies the control rules. Save, Delete and the lists' Insert commit pending edits first and
 * then hand the work to the core's user operations, passing the typed passwords and clear flags
 * from typed(). After that they call followUser again so the lists follow the user now on screen.
 */
#include "admin/admsettingsform.h"

#include "ui_admsettingsform.h"

#include "access/userops.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/admsettingsrules.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTableView>

#include <tuple>

namespace mw {

namespace {

constexpr int kHelpTopic = 1400; // the help file's Administrator Settings topic

} // namespace

const BindingTable& TAdmSettingsForm::bindings()
{
    // The table is built once and shared by every instance. The items give, for each button of the
    // security group in order, the value stored.
    static const BindingTable rows = {
        {"UserIDEdit", "UserID"},
        {"UserNameEdit", "UserName"},
        {"SMTPServerEdit", "SMTPServer"},
        {"SMTPPortSpin", "SMTPPort"},
        // Empty: the general settings' choice; else by port, STARTTLS, TLS.
        {"SMTPSecurityGroup", "SMTPSecurity",
         withItems({QString(), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")})},
        {"SMTPUserNameEdit", "SMTPUserName"},
        {"EMailAddressEdit", "EMailAddress"},
        {"ForwardJobToEdit", "ForwardJobTo"},
        {"PhoneEdit", "Phone"},
        {"FAXEdit", "FAX"},
        {"SecurityCombo", "SecurityID", withLookup(TableId::Security, "SecurityID", "Security")},
        {"JobPostingIDCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Description")},
        {"RestrictedBox", "Restricted"},
        {"NotifyAllBox", "NotifyAll"},
        {"MainUserBox", "MainUser"},
    };
    return rows;
}

const BindingTable& TAdmSettingsForm::restrictBindings()
{
    // A list entry only chooses a job posting group; the user it belongs to comes from the list's
    // filter.
    static const BindingTable rows = {
        {"RestrictJobPostingIDCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Description")},
    };
    return rows;
}

const BindingTable& TAdmSettingsForm::notifyBindings()
{
    static const BindingTable rows = {
        {"NotifyJobPostingIDCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Description")},
    };
    return rows;
}

TAdmSettingsForm::TAdmSettingsForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAdmSettingsForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    // Return in a field does not press the first button it finds (a list's Insert).
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    // Runs before any record form is built, so the user table is already open, filtered and on its
    // first record when the forms bind to it.
    activate();

    TTable& users = m_data.UserSettingsTable;
    const RecordFormServices shared = recordFormServices(dataModule, talk, help, this);
    m_record = new RecordForm(
        RecordFormSetup(this, users, bindings())
            .withGrid(m_ui->UserGrid, {GridColumn(QStringLiteral("UserID"), QStringLiteral("User ID"), 110),
                                       GridColumn(QStringLiteral("UserName"), QStringLiteral("User Name"), 180)})
            .withRules([this]() -> QList<NamedState> {
                // A database error while reading the context is reported, and no control states
                // are returned, so the controls keep their current states.
                try {
                    return admSettingsRules().states(admSettingsContext(m_data));
                } catch (const DbError& e) {
                    m_talk.error(e.message());
                }
                return {};
            })
            .withHelp(kHelpTopic, m_ui->buttonsLayout),
        shared);
    // The user's lists: the job posting groups of his entries.
    const auto list = [&](TTable& table, const BindingTable& rows, QTableView* grid) {
        return new RecordForm(
            RecordFormSetup(this, table, rows)
                .withGrid(grid, {GridColumn(QStringLiteral("Description"), QStringLiteral("Job Posting"), 220)}),
            shared);
    };
    m_restrict = list(m_data.RestrictTable, restrictBindings(), m_ui->RestrictGrid);
    m_notify = list(m_data.NotifyTable, notifyBindings(), m_ui->NotifyGrid);

    // Each move to another user record, including one the grid makes, brings the lists and
    // password fields along.
    connect(&users, &TTable::recordChanged, this, &TAdmSettingsForm::followUser);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TAdmSettingsForm::InsertBClick);
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TAdmSettingsForm::SaveBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TAdmSettingsForm::DeleteBClick);
    connect(m_ui->LoggedInB, &QPushButton::clicked, this, [this] {
        if (showLoggedIn)
            showLoggedIn(this);
    });
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->PasswordClearB, &QPushButton::clicked, this, [this] { clearPassword(true); });
    connect(m_ui->SMTPPasswordClearB, &QPushButton::clicked, this, [this] { clearPassword(false); });
    // The delete questions are read once here and copied into the remove handlers.
    for (auto [insertB, deleteB, saveB, host, question] :
         {std::tuple{m_ui->RestrictInsertB, m_ui->RestrictDeleteB, m_ui->RestrictSaveB, m_restrict,
                     deleteRestrictQuestion()},
          std::tuple{m_ui->NotifyInsertB, m_ui->NotifyDeleteB, m_ui->NotifySaveB, m_notify, deleteNotifyQuestion()}}) {
        connect(insertB, &QPushButton::clicked, this, [this, host] { ListInsert(host); });
        connect(deleteB, &QPushButton::clicked, this, [host, question] { host->remove(question, true); });
        connect(saveB, &QPushButton::clicked, this, [host] { host->post(); });
    }
    // Filters the lists to the first user before the grid shows the current row.
    followUser();
    m_record->gridLink()->showCurrent();
}

TAdmSettingsForm::~TAdmSettingsForm() = default;

void TAdmSettingsForm::activate()
{
    // An administrator below profile 0 neither sees its holders nor offers it.
    const bool belowTop = m_data.LoginData.SecurityID != 0;
    try {
        // With the filter switched off before it is set again, the table takes up the cleared
        // UserIDFilter even when filtering was already on.
        m_data.UserIDFilter.clear();
        m_data.UserSettingsTable.setFiltered(false);
        m_data.UserSettingsTable.setFiltered(belowTop);
        m_data.SecurityTable.setFiltered(false);
        m_data.SecurityTable.setFiltered(belowTop);
        if (!m_data.UserSettingsTable.active())
            m_data.UserSettingsTable.open();
        m_data.UserSettingsTable.first();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TAdmSettingsForm::followUser()
{
    TTable& t = m_data.UserSettingsTable;
    const StoredUser user = storedUser(m_data);
    // A user being inserted has no stored ID, so the lists keep the filter of the previous user.
    const QString id = user.stored ? user.userId : QString();
    // The lists are filtered again only when the ID differs from ListUserFilter ignoring case; for
    // example "bob" after "BOB" changes nothing.
    if (!id.isEmpty() && id.compare(m_data.ListUserFilter, Qt::CaseInsensitive) != 0) {
        try {
            // The filters are switched off before ListUserFilter changes and switched on
            // afterwards, so each list filters by the new ID.
            for (TTable* list : {&m_data.NotifyTable, &m_data.RestrictTable})
                list->setFiltered(false);
            m_data.ListUserFilter = id;
            for (TTable* list : {&m_data.NotifyTable, &m_data.RestrictTable}) {
                list->setFiltered(true);
                if (!list->active())
                    list->open();
            }
        } catch (const DbError& e) {
            m_talk.error(e.message());
        }
    }
    // While a record is being edited or inserted, what was typed into the password fields and the
    // Clear choices are kept.
    if (t.state() == DataSetState::Browse)
        clearPasswords();
    m_record->applyRules();
}

TypedPasswords TAdmSettingsForm::typed() const
{
    // Both typed passwords and both clear flags are passed in this order: logon, then mail server.
    return {m_ui->PasswordEdit->text(), m_ui->SMTPPasswordEdit->text(), m_clearLogon, m_clearSmtp};
}

void TAdmSettingsForm::clearPasswords()
{
    m_ui->PasswordEdit->clear();
    m_ui->SMTPPasswordEdit->clear();
    m_clearLogon = m_clearSmtp = false;
    showPasswordState();
}

void TAdmSettingsForm::showPasswordState()
{
    // Whether the user has a password, never the password.
    TTable& t = m_data.UserSettingsTable;
    // A record being inserted has nothing stored, so both fields show "(none)".
    const bool stored = t.hasRecord() && t.state() != DataSetState::Insert;
    for (auto [edit, field, cleared] : {std::tuple{m_ui->PasswordEdit, "UserPassword", m_clearLogon},
                                        std::tuple{m_ui->SMTPPasswordEdit, "SMTPPassword", m_clearSmtp}}) {
        // A Clear choice shows "(none)" even while the stored value is still present.
        const bool has = !cleared && stored && !t.value(QLatin1String(field)).toString().isEmpty();
        edit->setPlaceholderText(has ? QStringLiteral("(set)") : QStringLiteral("(none)"));
    }
}

void TAdmSettingsForm::clearPassword(bool logon)
{
    (logon ? m_ui->PasswordEdit : m_ui->SMTPPasswordEdit)->clear();
    (logon ? m_clearLogon : m_clearSmtp) = true;
    showPasswordState();
}

void TAdmSettingsForm::InsertBClick()
{
    // A new user starts with all three flags off rather than empty.
    m_record->insert([](TTable& t) {
        for (const char* flag : {"Restricted", "NotifyAll", "MainUser"})
            t.setValue(QLatin1String(flag), false);
    });
    clearPasswords();
    m_record->applyRules();
}

void TAdmSettingsForm::SaveBClick()
{
    // When the pending edit cannot be committed, nothing is saved and the typed passwords stay.
    if (!m_record->commit())
        return;
    TTable& t = m_data.UserSettingsTable;
    // The ID is taken before saveUser runs, because saving can move the cursor within the sorted
    // table.
    const QString id = t.hasRecord() ? t.value(QStringLiteral("UserID")).toString() : QString();
    if (saveUser(m_data, m_talk, typed())) {
        clearPasswords();
        // The user saved stays on screen, wherever the list now sorts him.
        if (t.value(QStringLiteral("UserID")).toString() != id)
            t.locate({QStringLiteral("UserID")}, {id});
        m_record->gridLink()->showCurrent();
        followUser();
    }
}

void TAdmSettingsForm::DeleteBClick()
{
    // Pending edits are dropped first, so the delete acts on the stored user.
    m_record->discard();
    deleteUser(m_data, m_talk);
    followUser();
}

void TAdmSettingsForm::ListInsert(RecordForm* list)
{
    // The list's pending entry is posted and the user committed first; if either fails, nothing is
    // inserted.
    if (!list->post() || !m_record->commit())
        return;
    try {
        // Typed passwords are cleared only when insertListEntry reports success; on failure they
        // stay so they can be saved again.
        if (insertListEntry(m_data, m_talk, list->table(), typed()))
            clearPasswords();
        m_record->gridLink()->showCurrent();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    followUser();
}

void TAdmSettingsForm::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
    // The security profile filter is removed only when the close goes ahead; a refused close
    // leaves it in place.
    if (e->isAccepted()) {
        try {
            m_data.SecurityTable.setFiltered(false);
        } catch (const DbError& err) {
            m_talk.error(err.message());
        }
    }
}

} // namespace mw
