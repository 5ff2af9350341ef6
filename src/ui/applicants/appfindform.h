#pragma once
// "Find Applicant": picks an applicant from the applicant table, searched as the
// applicant window searches it (by name, identifier, SSN or phone, a part of the
// field in any letter case, once typing pauses). The grid shows the table as the
// caller positioned it; it reads the first rows at once and more as it is scrolled.
// OK (or a double-click) is there only while the grid has a current applicant;
// exec() gives Accepted with his identifier in ApplicantID(), or Rejected. The
// search switches start at Name; the applicant filter is switched off when the
// dialog goes.

#include <QDialog>

#include <memory>

namespace Ui {
class TAppFindForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class TableModel;
class TypingPause;
class UserTalk;
enum class ApplicantSearchField;

class TAppFindForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAppFindForm)

public:
    TAppFindForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TAppFindForm() override;

    // The chosen applicant's identifier after OK; empty before.
    QString ApplicantID() const { return m_result; }

private:
    void SearchForClick(ApplicantSearchField field);
    void SearchTextChange();
    void EnableSearchClick();
    void OKBClick();
    void applyRules();

    std::unique_ptr<Ui::TAppFindForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    TableModel* m_model = nullptr;
    TypingPause* m_pause = nullptr;
    QString m_result;
};

} // namespace mw
