#pragma once
// A record form's controls bound to a table by one table of rows: each row names a
// control of the form (its object name), the field it shows and edits, and options.
// One call binds them all: each control is found by name and gets the binding its
// class calls for (a line edit, a multi-line edit, a check box, a date edit, a drop-
// down list, a spin box, a group of radio buttons). A control or a field that is not
// there fails at once, naming the form, the control and the field.
//
// The first change the user makes takes the record lock (the table goes into
// editing); post() writes every control's unwritten change and posts the record;
// cancel() drops them. How an open edit ends when the window goes is the binding's
// session end: a modal dialog's Cancel, Esc and close box drop it; a modeless
// record window's close posts it (a refused post keeps the window open) and its
// Esc drops it. Losing the focus to another window never posts. Failures go to
// one error sink, which errorSinkFor makes from the user talk.
//
// applyControlStates sets what a form's rule function gives (rights, settings, the
// record on screen to enabled / visible / read-only per object name); a bound control
// made read-only is disabled and never edits the record.

#include "datastore/schema.h"
#include "shared/ruletable.h"
#include "widgets/fieldbinding.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

namespace mw {

class TMerrowindData;
class UserTalk;

// How an open edit ends when its window goes.
enum class SessionEnd
{
    Discard, // a modal dialog: closing without OK drops the change
    Post,    // a modeless record window or an application list: closing posts
};

// A drop-down list's entries from another table: the key written into the field and
// the text shown (empty: the key).
struct Lookup
{
    TableId table;
    const char* key;
    const char* display = "";
};

struct BindingOptions
{
    bool readOnly = false;
    // A line edit's display format: its input mask ("999-99-9999").
    QString format;
    // A drop-down list's fixed entries (each shown as itself), or the values a radio
    // group's buttons stand for, in the order of the buttons.
    QStringList items;
    // A drop-down list's entries from a table of the data module.
    std::optional<Lookup> lookup;
};

struct BindingRow
{
    const char* control; // object name in the form
    const char* field;   // field or lookup of the form's table
    BindingOptions options = {};
};

using BindingTable = QVector<BindingRow>;

// The options of a row, said by name: {"ModifiedByEdit", "ModifiedBy", readOnly()}.
inline BindingOptions readOnly()
{
    BindingOptions o;
    o.readOnly = true;
    return o;
}
inline BindingOptions withFormat(const QString& inputMask)
{
    BindingOptions o;
    o.format = inputMask;
    return o;
}
inline BindingOptions withItems(const QStringList& items)
{
    BindingOptions o;
    o.items = items;
    return o;
}
inline BindingOptions withLookup(TableId table, const char* key, const char* display = "")
{
    BindingOptions o;
    o.lookup = Lookup{table, key, display};
    return o;
}

// A user identifier shown as the user's name, never edited: who changed or approved a record.
inline BindingOptions userNameShown()
{
    BindingOptions o = withLookup(TableId::UserSet, "UserID", "UserName");
    o.readOnly = true;
    return o;
}

// A form that cannot be bound as its table says: a control or a field missing, or a
// control of a class that no binding takes.
class FormError : public std::runtime_error
{
public:
    explicit FormError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Everything wrong with a binding table and a rule table's names against a form and
// its table, without binding anything: each missing control, control of an unbound
// class, missing field (lookup sources too), and ruled name the form does not have.
// Empty when the form is sound. For the guard test over every record form.
QStringList formFaults(const QWidget* form, const TableDef& table, const BindingTable& rows,
                       const QStringList& ruledNames = {});

class FormBinding final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormBinding)
public:
    // Binds every row to the table (a component of data, which also gives the lookup
    // lists' tables). Raises FormError naming the first fault. Lives as long as the form.
    // The session end is Discard in a dialog, else Post.
    FormBinding(QWidget* form, TTable& table, const BindingTable& rows, ErrorSink onError,
                TMerrowindData* data = nullptr);

    SessionEnd sessionEnd() const { return m_end; }
    void setSessionEnd(SessionEnd end) { m_end = end; }

    TTable& table() const { return *m_table; }
    // The binding of a control; null when the table does not bind it.
    FieldBinding* binding(const QString& controlName) const;
    const QList<FieldBinding*>& bindings() const { return m_bindings; }

    // Writes every control's unwritten change and posts the record when it is being
    // edited or inserted. False when something failed (reported; the record stays in
    // editing with what was typed).
    bool post();
    // A Save button: puts the record on screen into editing (when it is only shown)
    // and posts it, so that it is written even when nothing was typed. False when
    // there is no record or something failed (reported).
    bool save();
    // Writes every control's unwritten change into the record, without posting.
    bool commit();
    // Drops every unwritten change and the edit; the controls show what is stored.
    void cancel();
    bool editing() const;

protected:
    // The window's close, Esc and a dialog's end, as the session end says.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& message) const;

    QWidget* m_form;
    QWidget* m_window;
    SessionEnd m_end;
    TTable* m_table;
    ErrorSink m_onError;
    QList<FieldBinding*> m_bindings;
};

// An error sink that shows each failure as an error of the user talk.
ErrorSink errorSinkFor(UserTalk& talk);

// Applies the states to the form's objects (widgets, actions, or submenus, which are
// switched as the command that opens them) of those names. A
// bound control made read-only is disabled and read-only through its binding; any
// other control that can be read-only is made so. Raises FormError for a name the
// form does not have.
void applyControlStates(QWidget* form, const QList<NamedState>& states);
// The same for a form that applies its rules on every move and edit: only when the
// states differ from those applied last (kept in applied), since applying refreshes
// the bound controls and would undo what is being typed.
void applyChangedControlStates(QWidget* form, const QList<NamedState>& states, QList<NamedState>& applied);

} // namespace mw
