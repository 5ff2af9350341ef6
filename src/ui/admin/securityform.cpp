#include "admin/securityform.h"

#include "ui_securityform.h"

#include "access/profileops.h"
#include "common/helpsystem.h"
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

const BindingTable& TSecurityForm::bindings()
{
    // The box names live as long as the table that points at them.
    static const std::vector<QByteArray> boxNames = [] {
        std::vector<QByteArray> names;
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
    m_wasFiltered = profiles.filtered();
    try {
        profiles.setFiltered(false);
        if (!profiles.active())
            profiles.open();
        profiles.first();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    m_binding = new FormBinding(this, profiles, bindings(), errorSinkFor(talk), &dataModule);
    auto* model = new TableModel(&profiles,
                                 {GridColumn(QStringLiteral("SecurityID"), QStringLiteral("ID"), 50),
                                  GridColumn(QStringLiteral("Security"), QStringLiteral("Profile Name"), 180)},
                                 this);
    m_gridLink = bindTableView(m_ui->SecurityGrid, model, errorSinkFor(talk));
    m_ui->SecurityGrid->setSelectionBehavior(QAbstractItemView::SelectRows);

    connect(&profiles, &TTable::recordChanged, this, &TSecurityForm::applyRules);
    connect(&profiles, &TTable::stateChanged, this, &TSecurityForm::applyRules);
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TSecurityForm::SaveBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TSecurityForm::InsertBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TSecurityForm::DeleteBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &TSecurityForm::reject);

    help.attachWithButton(this, m_ui->buttonsLayout, kHelpTopic);
    applyRules();
    m_gridLink->showCurrent();
}

TSecurityForm::~TSecurityForm()
{
    TTable& profiles = m_data.SecurityTable;
    disconnect(&profiles, nullptr, this, nullptr);
    try {
        if (profiles.state() != DataSetState::Browse && profiles.active())
            profiles.cancel();
        profiles.setFiltered(m_wasFiltered);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TSecurityForm::applyRules()
{
    TTable& t = m_data.SecurityTable;
    SecurityFormContext c;
    c.userProfile = m_data.LoginData.SecurityID;
    c.hasRecord = t.hasRecord() && t.state() != DataSetState::Insert;
    if (c.hasRecord) {
        const TField id = t.fieldByName(QStringLiteral("SecurityID"));
        // The profile as stored: a number being typed does not unlock profile 0.
        const QString stored = TTable::textOf(id.oldValue(), id.kind());
        c.selectedProfile = stored.isEmpty() ? -1 : stored.toInt();
    }
    applyChangedControlStates(this, securityFormRules().states(c), m_appliedStates);
}

void TSecurityForm::SaveBClick() { m_binding->save(); }

void TSecurityForm::InsertBClick()
{
    if (!m_binding->post())
        return;
    if (insertProfile(m_data, m_talk)) {
        m_gridLink->showCurrent();
        m_ui->SecurityEdit->setFocus();
    }
}

void TSecurityForm::DeleteBClick()
{
    deleteProfile(m_data, m_talk);
    applyRules();
}

void TSecurityForm::reject()
{
    m_binding->cancel();
    QDialog::reject();
}

} // namespace mw
