#pragma once
// "Applicant Data View": the personal data of the data module's current applicant,
// display only. The caller positions the applicant table on the applicant before
// showing it, makes it for one showing and releases it afterwards; nothing in it can
// change the record. The modified-by controls show only with CanSeeModifiedBy
// (forms/activityrules.h), applied when it is made.

#include "widgets/recordform.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TApplicantViewForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class UserTalk;

class TApplicantViewForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplicantViewForm)

public:
    TApplicantViewForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TApplicantViewForm() override;

    static const BindingTable& bindings();

private:
    std::unique_ptr<Ui::TApplicantViewForm> m_ui;
    RecordForm* m_record = nullptr;
};

} // namespace mw
