#pragma once
// "General settings" (File > General Settings): the one settings record on twelve
// pages, the two start numbers, the three flag colours, the job posting groups and
// the notify list. The pages and their controls are the core's table
// (forms/generalsettingsrules.h): each page's settings controls are bound through
// that page's binding table, the groups and the notify list through theirs, and
// every control is enabled by the rights its field needs. The passwords, start
// numbers and colours are bound to nothing: the passwords are write-only (empty
// keeps, Clear removes), and OK stores them with the record and the changed start
// numbers in one unit (access/generalsettings.h). Cancel drops what OK would store.
// The folder, file and colour choosers can be replaced (tests do). Modal.

#include "widgets/recordform.h"

#include "access/generalsettings.h"

#include <QColor>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TGeneralSettingsForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class TTable;
class UserTalk;

class TGeneralSettingsForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGeneralSettingsForm)

public:
    TGeneralSettingsForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, QWidget* parent = nullptr);
    ~TGeneralSettingsForm() override;

    // The settings controls of one page (an index of generalSettingsPages()).
    static const BindingTable& bindings(int page);
    static const BindingTable& jobPostingBindings();
    static const BindingTable& notifyBindings();

    // The choosers: (owner, caption, where to start) to the path chosen, empty when
    // cancelled; (owner, colour) to the colour chosen, invalid when cancelled.
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFolder;
    std::function<QString(QWidget*, const QString&, const QString&)> chooseFile;
    std::function<QColor(QWidget*, const QColor&)> chooseColour;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate();
    void OKBClick();
    void pick(const QString& control);
    void paintSwatches();
    void clearPassword(const char* field);
    void showPasswordState();

    std::unique_ptr<Ui::TGeneralSettingsForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    // Cancel, Esc and the close box: nothing of the settings is stored.
    QList<RecordForm*> m_pages;
    RecordForm* m_jobPostings = nullptr;
    RecordForm* m_notify = nullptr;
    StartNumbers m_shownNumbers;
    std::array<QColor, 3> m_colours;         // RIF, veteran, not rehirable
    std::array<bool, 3> m_colourChosen = {}; // the user chose the colour
    bool m_clearSmtp = false;
    bool m_clearFtp = false;
    bool m_canChangeSystem = false;
};

} // namespace mw
