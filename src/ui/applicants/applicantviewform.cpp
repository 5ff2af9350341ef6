#include "applicants/applicantviewform.h"

#include "ui_applicantviewform.h"

#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/activityrules.h"

namespace mw {

const BindingTable& TApplicantViewForm::bindings()
{
    static const BindingTable rows = [] {
        BindingOptions userName = withLookup(TableId::UserSet, "UserID", "UserName");
        userName.readOnly = true;
        return BindingTable{
            {"NameEdit", "Name", readOnly()},
            {"ApplicantIDEdit", "ApplicantID", readOnly()},
            {"Address1Edit", "Address1", readOnly()},
            {"Address2Edit", "Address2", readOnly()},
            {"Address3Edit", "Address3", readOnly()},
            {"CityEdit", "City", readOnly()},
            {"ZipEdit", "Zip", readOnly()},
            {"PhoneEdit", "Phone", readOnly()},
            {"SocEdit", "Soc", readOnly()},
            {"PurgeDate", "PurgeDate", readOnly()},
            {"DateLoaded", "DateLoaded", readOnly()},
            {"RIFExpires", "RIFExpires", readOnly()},
            {"NotRehireExpires", "NotRehireExpires", readOnly()},
            {"CommentsMemo", "Comments", readOnly()},
            {"ScannedBox", "Scanned", readOnly()},
            {"DoNotPurgeBox", "DoNotPurge", readOnly()},
            {"VeteranBox", "VeteranPreference", readOnly()},
            {"RIFBox", "RIF", readOnly()},
            {"NotRehireBox", "NotRehire", readOnly()},
            {"ModifiedByCombo", "ModifiedBy", userName},
            {"ModifiedDate", "ModifiedDate", readOnly()},
        };
    }();
    return rows;
}

TApplicantViewForm::TApplicantViewForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TApplicantViewForm>())
{
    m_ui->setupUi(this);
    RecordFormSpec spec;
    spec.form = this;
    spec.table = &dataModule.ApplicantTable;
    spec.bindings = &bindings();
    spec.rules = [&dataModule] { return applicantViewRules().states({dataModule.SecurityData}); };
    spec.helpTopic = 2130;
    spec.helpButtons = m_ui->buttonsLayout;
    m_record = new RecordForm(spec, recordFormServices(dataModule, talk, help, this));
    m_record->applyRules(true);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
}

TApplicantViewForm::~TApplicantViewForm() = default;

} // namespace mw
