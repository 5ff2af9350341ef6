/*
 * Edits the security profile table in a record form: a grid of identifier and name, a name edit
 * and one check box per right that has a caption. The constructor turns the table's filter off and
 * opens it, and keeps the old filter state. The destructor drops any pending edit and puts that
 * state back. Save goes to the record form, while Insert and Delete go to the profile operations;
 * after each of those the grid or the rules are brought up to date.
 */
#include "admin/securityform.h"

#include "ui_securityform.h"

#include "access/profileops.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/securityrules.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

#include <QPushButton>

#include <vector>

namespace mw {

namespace {

constexpr int kHelpTopic = 1710; // the help file's Security window topic

} // namespace

// Both tables are built once. The rows keep raw pointers into boxNames, so boxNames is filled
// first and, being static too, lives as long as rows.
const BindingTable& TSecurityForm::bindings()
{
    // The box names live as long as the table that points at them.
    static const std::vector<QByteArray> boxNames = [] {
        std::vector<QByteArray> names;
        // Only rights with a non-empty caption get a box, and both loops use the same test. For
        // example, captioned rights at positions 0 and 2 become boxNames[0] and boxNames[1].
        for (const SecurityRight& r : TSecurityData::rights())
            if (*r.caption)
                names.push_back(QByteArray(r.field) + "Box");
        return names;
    }();
    static const BindingTable rows = [] {
        BindingTable t = {{"SecurityEdit", "Security"}, {"SecurityIDEdit", "SecurityID", readOnly()}};
        std::size_t i = 0;
        for (const SecurityRight& r : TSecurityData::rights())
            if (*r.caption)
                t.append(BindingRow{boxNames[i++].constData(), r.field});
        return t;
    }();
    return rows;
}

TSecurityForm::TSecurityForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TSecurityForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    // Return in the name does not press the first button it finds.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    TTable& profiles = m_data.SecurityTable;
    // Kept so the destructor can put the filter back as the opener had it.
    m_wasFiltered = profiles.filtered();
    // A failure to open or position the table is reported, and the form is still built over the
    // table.
    try {
        profiles.setFiltered(false);
        if (!profiles.active())
            profiles.open();
        profiles.first();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    m_record = new RecordForm(
        RecordFormSetup(this, profiles, bindings())
            .withGrid(m_ui->SecurityGrid, {GridColumn(QStringLiteral("SecurityID"), QStringLiteral("ID"), 50),
                                           GridColumn(QStringLiteral("Security"), QStringLiteral("Profile Name"), 180)})
            .withRules([this] { return securityFormRules().states(securityFormContext(m_data)); })
            .withHelp(kHelpTopic, m_ui->buttonsLayout),
        recordFormServices(dataModule, talk, help, this));

    connect(m_ui->SaveB, &QPushButton::clicked, this, &TSecurityForm::SaveBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TSecurityForm::InsertBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TSecurityForm::DeleteBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
    m_record->applyRules(true);
}

TSecurityForm::~TSecurityForm()
{
    TTable& profiles = m_data.SecurityTable;
    try {
        // Only an active table that is not browsing has an edit to drop; cancel throws it away
        // rather than posting it.
        if (profiles.state() != DataSetState::Browse && profiles.active())
            profiles.cancel();
        profiles.setFiltered(m_wasFiltered);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TSecurityForm::SaveBClick() { m_record->save(); }

void TSecurityForm::InsertBClick()
{
    // A pending edit must post first; if posting fails, no new profile is made.
    if (!m_record->post())
        return;
    if (insertProfile(m_data, m_talk)) {
        // Only after a successful insert does the grid move to the new profile and the cursor go
        // to its name.
        m_record->gridLink()->showCurrent();
        m_ui->SecurityEdit->setFocus();
    }
}

void TSecurityForm::DeleteBClick()
{
    deleteProfile(m_data, m_talk);
    // The rules are applied again whatever deleteProfile did, since the current record may have
    // changed.
    m_record->applyRules();
}

} // namespace mw
