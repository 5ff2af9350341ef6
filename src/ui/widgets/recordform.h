#pragma once
// The host of one bound table in a record window: built from a description (the
// binding table, the grid and its columns, the rule function, the date picker, the
// help topic), it binds the controls, links the grid, and owns the edit session.
//
// The edit session begins with the user's first change (the record lock is taken
// then) and ends only by:
//   - save() (Save, OK): the record is posted;
//   - discard() (Cancel, Esc, the close box of a modal dialog): the change is dropped;
//   - in a window whose session ends by posting (the modeless record windows and
//     the application lists): a move to another record or closing the window posts.
// Focus going to a dialog, a chooser, the help or another program changes nothing.
// A refused post ends nothing: it is told once, through the user talk, and the
// values stay on screen to be corrected, or dropped with Esc.
//
// The rules are applied when the record moves or the table changes state (only when
// the states differ from those applied last, so typing is never undone), and on each
// activation of the window, which also calls the window's refresh, unless a session
// is open: reading the tables again then would post it.

#include "widgets/dateedit.h"
#include "widgets/formbinding.h"
#include "widgets/tablemodel.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QTableView;

namespace mw {

class TableModel;
class TableViewLink;
class TMerrowindData;
class UserTalk;

struct RecordFormSetup
{
    RecordFormSetup() = default;
    RecordFormSetup(QWidget* boundForm, TTable& boundTable, const BindingTable& rows,
                    SessionEnd sessionEnd = SessionEnd::Discard)
        : form(boundForm)
        , table(&boundTable)
        , bindings(&rows)
        , end(sessionEnd)
    {
    }
    // The description said in one expression: RecordFormSetup(this, table, bindings())
    // .withGrid(grid, columns).withRules(rules).withHelp(topic, buttons).
    RecordFormSetup& withGrid(QTableView* view, QVector<GridColumn> gridColumns)
    {
        grid = view;
        columns = std::move(gridColumns);
        return *this;
    }
    RecordFormSetup& withRules(std::function<QList<NamedState>()> states, std::function<void()> after = {})
    {
        rules = std::move(states);
        afterRules = std::move(after);
        return *this;
    }
    RecordFormSetup& withRefresh(std::function<void()> reread)
    {
        refresh = std::move(reread);
        return *this;
    }
    RecordFormSetup& withHelp(int topic, QBoxLayout* buttons)
    {
        helpTopic = topic;
        helpButtons = buttons;
        return *this;
    }

    // The window or page holding the bound controls.
    QWidget* form = nullptr;
    TTable* table = nullptr;
    const BindingTable* bindings = nullptr;
    // The grid of the table's records, with its columns; none when null.
    QTableView* grid = nullptr;
    QVector<GridColumn> columns;
    // The states of the form's controls for the facts as they are now: the window's
    // rule table over the context the core builds. None when empty. A DbError it
    // raises is told and nothing is applied.
    std::function<QList<NamedState>()> rules;
    // Runs after each application of the rules (a colour that follows the record).
    std::function<void()> afterRules;
    // Reads what the window shows again when it is activated without an open session;
    // a DbError it raises is told.
    std::function<void()> refresh;
    SessionEnd end = SessionEnd::Discard;
    // The window's help topic, with its Help button put into helpButtons; none when 0.
    int helpTopic = 0;
    QBoxLayout* helpButtons = nullptr;
};

// What every host of a window shares, given by the window: where errors go, the
// calendar of the date edits, and how the help is attached.
struct RecordFormServices
{
    UserTalk* talk = nullptr;
    TMerrowindData* data = nullptr;
    DateEdit::Picker pickDate;
    // Attaches the help topic to the window, with a Help button in the layout.
    std::function<void(QWidget* window, QBoxLayout* buttons, int topic)> attachHelp;
};

class RecordForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordForm)
public:
    // Raises FormError when the form does not match the binding table.
    RecordForm(const RecordFormSetup& setup, const RecordFormServices& services);
    ~RecordForm() override;

    FormBinding& binding() const { return *m_binding; }
    TTable& table() const { return m_binding->table(); }
    TableModel* model() const { return m_model; }
    TableViewLink* gridLink() const { return m_gridLink; }

    // The window's help: F1 and a Help button in the layout.
    void attachHelp(QBoxLayout* buttons, int topic);

    // Keeps what sets the table up for the window (a filter scope, an editor of its
    // records) until the host goes, and lets it go only after the bindings and the
    // grid: giving the table back moves it, and nothing of the window may answer then.
    // Scopes go in the reverse order of holding.
    template <class Scope> Scope* hold(std::unique_ptr<Scope> scope)
    {
        Scope* held = scope.get();
        m_scopes.push_back(std::shared_ptr<void>(std::move(scope)));
        return held;
    }

    bool editing() const { return m_binding->editing(); }
    // Save or OK: writes what is typed and posts it; a record only shown is posted
    // too. False when refused (told once; the session stays open).
    bool save();
    // Before a button acts on the stored record: posts an open session. False when
    // refused (told once; the session stays open).
    bool post();
    // Writes what is typed into the record without posting it. False when refused.
    bool commit() { return m_binding->commit(); }
    // Cancel or Esc: drops the session; the controls show what is stored.
    void discard();

    // A list editor's Insert: posts an open session, then a new record, filled by
    // fill, for the user to complete. False (told) when either fails.
    bool insert(const std::function<void(TTable&)>& fill = {});
    // A list editor's Delete: a record being inserted is dropped; a stored one is
    // deleted after the user said Yes to the question (a stop question with stop).
    // False when nothing was deleted.
    bool remove(const QString& question, bool stop = false);

    // Applies the rules when their states changed since the last time, or always.
    void applyRules(bool force = false);
    // Reads the tables again (unless a session is open) and applies the rules.
    void activate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tell(const QString& message) const;

    RecordFormSetup m_setup;
    RecordFormServices m_services;
    QPointer<FormBinding> m_binding;
    QPointer<TableModel> m_model;
    TableViewLink* m_gridLink = nullptr;
    QWidget* m_window = nullptr;
    QList<NamedState> m_applied;
    bool m_anyApplied = false;
    std::vector<std::shared_ptr<void>> m_scopes;
};

} // namespace mw
