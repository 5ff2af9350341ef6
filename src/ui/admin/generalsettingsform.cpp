/*
 * Dialog for the single general settings record. Each page with bound controls gets its own record
 * form over the settings table, and the job posting groups and the notify list each get a list
 * form with a grid. activate reads the tables, the rights and the start numbers. Picker buttons,
 * double-clicks on the swatches and the Clear buttons change the record or the unbound state the
 * form holds itself. OKBClick commits every page and collects that unbound state into a
 * GeneralSettingsEdit for saveGeneralSettings. The destructor cancels any pending edits and
 * removes the notify list's filter.
 */
#include "admin/generalsettingsform.h"

#include "ui_generalsettingsform.h"

#include "common/helpsystem.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "forms/flagcolours.h"
#include "forms/generalsettingsrules.h"
#include "shared/usertalk.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <tuple>

namespace mw {

namespace {

constexpr int kHelpTopic = 1310; // the help file's General settings topic

// These serve both as field names for passwordStored and as the names that clearPassword tells
// apart.
const QString kSmtpPassword = QStringLiteral("SMTPPassword");
const QString kFtpPassword = QStringLiteral("FTPPassword");

// The swatches in the order of the window's colours: RIF, veteran, not rehirable.
const char* const kSwatches[] = {"RIFColorSwatch", "VetColorSwatch", "NotRehireColorSwatch"};

// Strips trailing "/" or "\" characters but always leaves at least one character; for example
// "C:/data//" becomes "C:/data", and "/" stays "/".
QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

} // namespace

const BindingTable& TGeneralSettingsForm::bindings(int page)
{
    // Built once: one table per page, holding only the controls bound to the settings record.
    static const std::vector<BindingTable> pages = [] {
        std::vector<BindingTable> out(generalSettingsPages().size());
        for (const SettingsControl& c : generalSettingsControls()) {
            if (c.bound != SettingsControl::Bound::Settings)
                continue;
            BindingOptions options;
            // Empty: not set; else 0, 1, 2 as the mail and FTP code read them.
            if (QByteArray(c.control).endsWith("SecurityGroup"))
                options.items = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
            // c.page is used as an index without a check, so it must be below
            // generalSettingsPages().size().
            out[static_cast<std::size_t>(c.page)].append(BindingRow{c.control, c.field, options});
        }
        return out;
    }();
    // at() throws std::out_of_range when page is not a page index.
    return pages.at(static_cast<std::size_t>(page));
}

const BindingTable& TGeneralSettingsForm::jobPostingBindings()
{
    static const BindingTable rows = {{"JobPostingIDEdit", "JobPostingID"}, {"DescriptionEdit", "Description"}};
    return rows;
}

const BindingTable& TGeneralSettingsForm::notifyBindings()
{
    static const BindingTable rows = {
        {"NotifyUserIDCombo", "UserID", withLookup(TableId::UserSet, "UserID", "UserName")},
        {"NotifyJobPostingIDCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Description")},
    };
    return rows;
}

TGeneralSettingsForm::TGeneralSettingsForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help,
                                           QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TGeneralSettingsForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    // Every button's autoDefault is switched off first, so Return presses OK and no other button.
    m_ui->OKB->setDefault(true);
    // The default choosers are Qt's standard dialogs; the public members can replace them after
    // construction.
    chooseFolder = [](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, caption, start);
    };
    chooseFile = [](QWidget* owner, const QString& caption, const QString& start) {
        return QFileDialog::getOpenFileName(owner, caption, start);
    };
    chooseColour = [](QWidget* owner, const QColor& colour) { return QColorDialog::getColor(colour, owner); };

    activate();

    // Each page is bound as a form of its own; the lists of job posting groups and
    // of notified users are list editors.
    const RecordFormServices shared = recordFormServices(m_data, talk, help, this);
    for (int p = 0; p < static_cast<int>(generalSettingsPages().size()); ++p) {
        // A page with no bound controls gets no form, so the positions in m_pages need not match
        // page indices.
        if (bindings(p).isEmpty())
            continue;
        m_pages << new RecordForm(RecordFormSetup(m_ui->SettingsPages->widget(p), m_data.SettingsTable, bindings(p)),
                                  shared);
    }
    const auto list = [&](QWidget* page, TTable& table, const BindingTable& rows, QTableView* grid,
                          const QVector<GridColumn>& columns) {
        return new RecordForm(RecordFormSetup(page, table, rows).withGrid(grid, columns), shared);
    };
    m_jobPostings = list(m_ui->JobPostingPage, m_data.JobPostingIDTable, jobPostingBindings(), m_ui->JobPostingGrid,
                         {GridColumn(QStringLiteral("JobPostingID"), QStringLiteral("Job Posting ID"), 110),
                          GridColumn(QStringLiteral("Description"), QStringLiteral("Description"), 300)});
    m_notify = list(m_ui->NotifyPage, m_data.NotifyTable, notifyBindings(), m_ui->NotifyGrid,
                    {GridColumn(QStringLiteral("UserID"), QStringLiteral("User ID"), 100),
                     GridColumn(QStringLiteral("Name"), QStringLiteral("Name"), 180),
                     GridColumn(QStringLiteral("Description"), QStringLiteral("Job Posting"), 220)});

    // Each control that has a picker must exist as a button of that name, because findChild's
    // result is used without a check.
    for (const SettingsControl& c : generalSettingsControls())
        if (c.picker != SettingsControl::Picker::None)
            connect(findChild<QPushButton*>(QLatin1String(c.control)), &QPushButton::clicked, this,
                    [this, name = QLatin1String(c.control)] { pick(name); });
    // The filter catches double-clicks on the swatches, which cannot be clicked otherwise.
    for (const char* swatch : kSwatches)
        findChild<QFrame*>(QLatin1String(swatch))->installEventFilter(this);
    connect(m_ui->SMTPPasswordClearB, &QPushButton::clicked, this, [this] { clearPassword("SMTPPassword"); });
    connect(m_ui->FTPPasswordClearB, &QPushButton::clicked, this, [this] { clearPassword("FTPPassword"); });
    for (auto [insertB, deleteB, saveB, host, question] :
         {std::tuple{m_ui->JobPostingInsertB, m_ui->JobPostingDeleteB, m_ui->JobPostingSaveB, m_jobPostings,
                     QStringLiteral("Are You Sure You Want To Delete This Job Posting ID?")},
          std::tuple{m_ui->NotifyInsertB, m_ui->NotifyDeleteB, m_ui->NotifySaveB, m_notify,
                     QStringLiteral("Are You Sure You Want To Delete This Employee From The Notify List?")}}) {
        // These buttons act on the list forms directly; the settings record is not committed
        // first.
        connect(insertB, &QPushButton::clicked, this, [host] { host->insert(); });
        connect(deleteB, &QPushButton::clicked, this, [host, question] { host->remove(question); });
        connect(saveB, &QPushButton::clicked, this, [host] { host->save(); });
    }
    connect(m_ui->OKB, &QPushButton::clicked, this, &TGeneralSettingsForm::OKBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &QDialog::reject);

    // The Help button opens the page on screen.
    help.attachWithButton(this, m_ui->buttonsLayout, kHelpTopic);
    // The help topic follows the page on screen; an index outside the page table leaves the topic
    // as it is.
    connect(m_ui->SettingsPages, &QTabWidget::currentChanged, this, [this, &help](int page) {
        if (page >= 0 && page < static_cast<int>(generalSettingsPages().size()))
            help.attach(this, generalSettingsPages()[static_cast<std::size_t>(page)].helpTopic);
    });
    help.attach(this, generalSettingsPages().front().helpTopic);

    // The rules enable each control from the two rights read in activate.
    applyControlStates(this, generalSettingsRules().states({m_canChangeSystem, m_data.SecurityData.CanChangeGeneral}));
    paintSwatches();
    showPasswordState();
}

TGeneralSettingsForm::~TGeneralSettingsForm()
{
    for (TTable* t : {&m_data.SettingsTable, &m_data.JobPostingIDTable, &m_data.NotifyTable}) {
        // Signals are cut first, so cancelling below cannot call back into a form that is being
        // destroyed.
        disconnect(t, nullptr, this, nullptr);
        try {
            // Errors are reported rather than thrown, because this runs in a destructor.
            if (t->active() && t->state() != DataSetState::Browse)
                t->cancel();
        } catch (const DbError& e) {
            m_talk.error(e.message());
        }
    }
    try {
        m_data.NotifyTable.setFiltered(false);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TGeneralSettingsForm::activate()
{
    // The rights are read once, when the form opens.
    m_canChangeSystem = m_data.SecurityData.CanChangeSystem;
    const TSystemInfo& s = m_data.SystemInfo;
    m_colours = {settingsColour(s.RIFColor), settingsColour(s.VetColor), settingsColour(s.NotRehireColor)};
    try {
        // With no user filter, the notify list shows the entries of every user.
        m_data.ListUserFilter.clear();
        m_data.NotifyTable.setFiltered(false);
        for (TTable* t : {&m_data.SettingsTable, &m_data.JobPostingIDTable, &m_data.NotifyTable}) {
            if (!t->active())
                t->open();
            t->first(); // reads again: what other copies stored meanwhile
        }
        // If reading fails, the start numbers keep their earlier values, and those are what the
        // fields show.
        m_shownNumbers = readStartNumbers(m_data.database());
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    m_ui->AppStartEdit->setText(m_shownNumbers.applicant);
    m_ui->ReqStartEdit->setText(m_shownNumbers.requisition);
}

void TGeneralSettingsForm::paintSwatches()
{
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        // Swatch i shows m_colours[i]: kSwatches and m_colours use the same order.
        auto* swatch = findChild<QFrame*>(QLatin1String(kSwatches[i]));
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Window, m_colours[i]);
        swatch->setPalette(palette);
    }
}

bool TGeneralSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left double-click opens the chooser, and only for someone allowed to change system
    // settings.
    if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        m_canChangeSystem) {
        for (std::size_t i = 0; i < m_colours.size(); ++i) {
            if (watched->objectName() != QLatin1String(kSwatches[i]))
                continue;
            const QColor chosen = chooseColour(this, m_colours[i]);
            if (chosen.isValid()) {
                m_colours[i] = chosen;
                m_colourChosen[i] = true;
                paintSwatches();
            }
            // The double-click is consumed even when the chooser is cancelled, and the colour then
            // stays as it was.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TGeneralSettingsForm::pick(const QString& control)
{
    const auto& controls = generalSettingsControls();
    // The control is found by its object name; an unknown name does nothing.
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [&control](const SettingsControl& c) { return control == QLatin1String(c.control); });
    if (it == controls.end())
        return;
    TTable& t = m_data.SettingsTable;
    const QString field = QLatin1String(it->field);
    const QString current = t.hasRecord() ? t.fieldByName(field).asString() : QString();
    QString chosen;
    if (it->picker == SettingsControl::Picker::Folder) {
        // The field's directory when it exists, else the current one; the process's
        // current directory is left as it is.
        const QString start = !current.isEmpty() && QDir(current).exists() ? current : QDir::currentPath();
        chosen = chooseFolder(this, QLatin1String(it->dialogTitle), start);
        if (!chosen.isEmpty())
            chosen = withoutTrailingSeparator(QDir::fromNativeSeparators(chosen));
    } else {
        chosen = chooseFile(this, QLatin1String(it->dialogTitle), current);
    }
    if (chosen.isEmpty())
        return;
    // The record goes into edit only after something is chosen; if it cannot be edited, the choice
    // is dropped.
    if (!editRecord(t, m_talk))
        return;
    try {
        t.setValue(field, chosen);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TGeneralSettingsForm::clearPassword(const char* field)
{
    // Any field other than the SMTP password is taken to be the FTP password.
    if (QLatin1String(field) == kSmtpPassword) {
        m_clearSmtp = true;
        m_ui->SMTPPasswordEdit->clear();
    } else {
        m_clearFtp = true;
        m_ui->FTPPasswordEdit->clear();
    }
    showPasswordState();
}

void TGeneralSettingsForm::showPasswordState()
{
    // Whether a password is kept, never the password.
    for (auto [edit, field, cleared] : {std::tuple{m_ui->SMTPPasswordEdit, kSmtpPassword, m_clearSmtp},
                                        std::tuple{m_ui->FTPPasswordEdit, kFtpPassword, m_clearFtp}}) {
        // A Clear choice shows "(none)" even while the stored password still exists.
        const bool stored = !cleared && passwordStored(m_data, field);
        edit->setPlaceholderText(stored ? QStringLiteral("(stored; type to replace)") : QStringLiteral("(none)"));
    }
}

void TGeneralSettingsForm::OKBClick()
{
    // The pages commit in order, and the first failure stops OK with nothing stored.
    for (RecordForm* page : std::as_const(m_pages))
        if (!page->commit())
            return;
    GeneralSettingsEdit edit;
    edit.shown = m_shownNumbers;
    edit.typed = {m_ui->AppStartEdit->text().trimmed(), m_ui->ReqStartEdit->text().trimmed()};
    // Only a colour the user chose is stored.
    const auto chosen = [this](std::size_t i) {
        // An unchosen colour gives nullopt, so the stored value stays as it is, even when reading
        // it changed the colour.
        return m_colourChosen[i] ? std::optional<int>(settingsColourValue(m_colours[i])) : std::nullopt;
    };
    edit.rifColor = chosen(0);
    edit.vetColor = chosen(1);
    edit.notRehireColor = chosen(2);
    edit.smtpPassword = {m_ui->SMTPPasswordEdit->text(), m_clearSmtp};
    edit.ftpPassword = {m_ui->FTPPasswordEdit->text(), m_clearFtp};
    // The lists' pending entries are theirs to save; a pending one is dropped.
    for (RecordForm* list : {m_jobPostings, m_notify})
        list->discard();
    // The dialog closes only when saving succeeds; otherwise it stays open with what was entered.
    if (saveGeneralSettings(m_data, m_talk, edit))
        accept();
}

} // namespace mw
