/*
 * Builds the data-aware side of a form from a table of binding rows and keeps the form's controls
 * in step with the form's rules. formFaults checks every row against the form's controls and the
 * table's fields before anything is built, so the FormBinding constructor either throws with every
 * fault listed or makes one binding per row, chosen by kindOf. The FormBinding then watches its
 * window: closing posts an open edit (or drops it in a dialog), and Esc drops it.
 * applyControlStates sets enabled, visible and read-only on named controls and commands, passing
 * read-only to a control's binding when it has one.
 */
#include "widgets/formbinding.h"

#include "datastore/merrowinddata.h"
#include "shared/usertalk.h"
#include "widgets/checkboxbinding.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditbinding.h"
#include "widgets/lineeditbinding.h"
#include "widgets/lookupcombobinding.h"
#include "widgets/memobinding.h"
#include "widgets/radiogroupbinding.h"
#include "widgets/spinboxbinding.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include <exception>

namespace mw {

namespace {

// Which kind of binding a control takes; None means that no binding fits it.
enum class ControlKind
{
    None,
    Date,
    Line,
    Memo,
    Check,
    Combo,
    Spin,
    Radio
};

// The order matters: the typed controls are tried first, and any other widget with a radio button
// anywhere among its descendants counts as a radio group. c must not be null.
ControlKind kindOf(const QWidget* c)
{
    if (qobject_cast<const DateEdit*>(c))
        return ControlKind::Date;
    if (qobject_cast<const QLineEdit*>(c))
        return ControlKind::Line;
    if (qobject_cast<const QPlainTextEdit*>(c))
        return ControlKind::Memo;
    if (qobject_cast<const QCheckBox*>(c))
        return ControlKind::Check;
    if (qobject_cast<const QComboBox*>(c))
        return ControlKind::Combo;
    if (qobject_cast<const QSpinBox*>(c))
        return ControlKind::Spin;
    if (!c->findChildren<QRadioButton*>().isEmpty())
        return ControlKind::Radio;
    return ControlKind::None;
}

// The name used in messages: the object name, or the class name when the form has none.
QString formName(const QWidget* form)
{
    return form->objectName().isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : form->objectName();
}

// The one control of that name; null when there is none or more than one.
QWidget* controlOf(const QWidget* form, const QString& name, QString* fault)
{
    // findChildren searches all descendants by object name, so two controls of the same name in
    // nested containers both count and yield no control.
    const QList<QWidget*> found = form->findChildren<QWidget*>(name);
    if (found.size() == 1)
        return found.first();
    if (fault)
        *fault = found.isEmpty() ? QStringLiteral("has no control") : QStringLiteral("has more than one control");
    return nullptr;
}

// Returns the first fault of a row, in this order: the control, the field, the control's kind,
// options that do not fit the kind, lookup fields and the radio count. An empty string means that
// the row can be bound.
QString rowFault(const QWidget* form, const TableDef& table, const BindingRow& row)
{
    const QString control = QLatin1String(row.control);
    const QString field = QLatin1String(row.field);
    const QString where =
        QStringLiteral("%1: control '%2' (field '%3' of %4)").arg(formName(form), control, field, table.fileName);
    QString why;
    const QWidget* c = controlOf(form, control, &why);
    if (!c)
        return QStringLiteral("%1: the form %2 of that name").arg(where, why);
    if (table.columnIndex(field) < 0)
        return QStringLiteral("%1: the table has no such field").arg(where);
    const ControlKind kind = kindOf(c);
    if (kind == ControlKind::None)
        return QStringLiteral("%1: no binding takes a %2").arg(where, QLatin1String(c->metaObject()->className()));
    const BindingOptions& o = row.options;
    if (!o.format.isEmpty() && kind != ControlKind::Line)
        return QStringLiteral("%1: a display format needs a line edit").arg(where);
    if (o.lookup && kind != ControlKind::Combo)
        return QStringLiteral("%1: a lookup list needs a drop-down list").arg(where);
    if (!o.items.isEmpty() && kind != ControlKind::Combo && kind != ControlKind::Radio)
        return QStringLiteral("%1: a list of items needs a drop-down list or radio buttons").arg(where);
    if (o.lookup) {
        const TableDef& source = Schema::table(o.lookup->table);
        // A null or empty key or display name is skipped.
        for (const char* f : {o.lookup->key, o.lookup->display})
            if (f && *f && source.columnIndex(QLatin1String(f)) < 0)
                return QStringLiteral("%1: the lookup table %2 has no field '%3'")
                    .arg(where, source.fileName, QLatin1String(f));
    }
    if (kind == ControlKind::Radio && !o.items.isEmpty()) {
        // With three items on four buttons this gives "…: 3 values for 4 radio buttons".
        const auto buttons = c->findChildren<QRadioButton*>().size();
        if (buttons != o.items.size())
            return QStringLiteral("%1: %2 values for %3 radio buttons").arg(where).arg(o.items.size()).arg(buttons);
    }
    return QString();
}

} // namespace

// Gathers at most one fault per row plus one per ruled name. A ruled name counts any QObject,
// actions included, and must match exactly once.
QStringList formFaults(const QWidget* form, const TableDef& table, const BindingTable& rows,
                       const QStringList& ruledNames)
{
    QStringList faults;
    for (const BindingRow& row : rows) {
        const QString fault = rowFault(form, table, row);
        if (!fault.isEmpty())
            faults << fault;
    }
    for (const QString& name : ruledNames)
        if (form->findChildren<QObject*>(name).size() != 1)
            faults << QStringLiteral("%1: the rules name '%2', which the form has not once").arg(formName(form), name);
    return faults;
}

// ---------------------------------------------------------------------------
// FormBinding

FormBinding::FormBinding(QWidget* form, TTable& table, const BindingTable& rows, ErrorSink onError,
                         TMerrowindData* data)
    : QObject(form)
    , m_form(form)
    , m_window(form->window())
    , m_end(qobject_cast<QDialog*>(form->window()) ? SessionEnd::Discard : SessionEnd::Post)
    , m_table(&table)
    , m_onError(std::move(onError))
{
    // The rows are all checked before any binding is made, so the switch below can rely on
    // controlOf finding a single control of a kind that has a binding.
    const QStringList faults = formFaults(form, table.def(), rows);
    if (!faults.isEmpty())
        throw FormError(faults.join(QLatin1Char('\n')));
    // The filter sits on the top-level window, not the form, so it sees the Close and Esc of the
    // whole window.
    m_window->installEventFilter(this);
    // A dialog that ends without its OK having posted drops what is left open.
    if (auto* dialog = qobject_cast<QDialog*>(m_window))
        connect(dialog, &QDialog::finished, this, [this] {
            // finished also comes after OK. When OK has posted, editing() is false and nothing is
            // cancelled.
            if (m_end == SessionEnd::Discard && editing())
                cancel();
        });
    for (const BindingRow& row : rows) {
        QWidget* c = controlOf(form, QLatin1String(row.control), nullptr);
        const QString field = QLatin1String(row.field);
        const BindingOptions& o = row.options;
        FieldBinding* b = nullptr;
        switch (kindOf(c)) {
        case ControlKind::Date:
            b = new DateEditBinding(qobject_cast<DateEdit*>(c), m_table, field, m_onError);
            break;
        case ControlKind::Line: {
            auto* edit = qobject_cast<QLineEdit*>(c);
            // The display format becomes the edit's input mask before the binding first shows the
            // value.
            if (!o.format.isEmpty())
                edit->setInputMask(o.format);
            b = new LineEditBinding(edit, m_table, field, m_onError);
            break;
        }
        case ControlKind::Memo:
            b = new MemoBinding(qobject_cast<QPlainTextEdit*>(c), m_table, field, m_onError);
            break;
        case ControlKind::Check:
            b = new CheckBoxBinding(qobject_cast<QCheckBox*>(c), m_table, field, m_onError);
            break;
        case ControlKind::Combo: {
            auto* combo = new LookupComboBinding(qobject_cast<QComboBox*>(c), m_table, field, m_onError);
            if (o.lookup) {
                // formFaults cannot see the data module, so a lookup without one is found only
                // here. Bindings made for earlier rows already exist by then.
                if (!data)
                    throw FormError(QStringLiteral("%1: control '%2' (field '%3'): a lookup list needs the data module")
                                        .arg(formName(form), QLatin1String(row.control), field));
                combo->setSource(&data->table(o.lookup->table), QLatin1String(o.lookup->key),
                                 QLatin1String(o.lookup->display));
            } else if (!o.items.isEmpty()) {
                combo->setItems(o.items);
            }
            b = combo;
            break;
        }
        case ControlKind::Spin:
            b = new SpinBoxBinding(qobject_cast<QSpinBox*>(c), m_table, field, m_onError);
            break;
        case ControlKind::Radio:
            b = new RadioGroupBinding(c, m_table, field, o.items, m_onError);
            break;
        // Cannot happen once formFaults has passed; b stays null and no binding is added.
        case ControlKind::None:
            break;
        }
        // Applied after construction, so the control has first been shown writable and is then
        // greyed and refreshed.
        if (b && o.readOnly)
            b->setReadOnly(true);
        if (b)
            m_bindings << b;
    }
}

// Outside an edit every event passes on untouched.
bool FormBinding::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !editing())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        // A dialog's close drops the edit; any other window posts it. When the post is refused,
        // post() has already reported why, and the close is ignored so that the typed values stay.
        if (m_end == SessionEnd::Discard) {
            cancel();
        } else if (!post()) {
            // Refused: the window stays with what was typed, told once.
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Esc drops the edit; in a dialog whose close drops it anyway, it also closes.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            // After cancel, editing() is false, so a following Close passes through. In a window
            // that posts, Esc is consumed; in a dialog it goes on to the dialog, which closes.
            cancel();
            if (m_end == SessionEnd::Post)
                return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The first binding whose control has that object name; null when none.
FieldBinding* FormBinding::binding(const QString& controlName) const
{
    for (FieldBinding* b : m_bindings)
        if (b->control() && b->control()->objectName() == controlName)
            return b;
    return nullptr;
}

// True only in Edit or Insert; a table that is not active is never editing.
bool FormBinding::editing() const
{
    return m_table->active() && (m_table->state() == DataSetState::Edit || m_table->state() == DataSetState::Insert);
}

// Same behaviour as reportTo: the sink, else the log.
void FormBinding::report(const QString& message) const
{
    if (m_onError)
        m_onError(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

// commit() is called before && so that every binding writes even after one has failed, and each
// failure is reported.
bool FormBinding::commit()
{
    bool ok = true;
    for (FieldBinding* b : m_bindings)
        ok = b->commit() && ok;
    return ok;
}

// An unwritten change is written first; a failed write stops the post. When no edit is open
// afterwards, there is nothing to post and the result is true.
bool FormBinding::post()
{
    if (!commit())
        return false;
    if (!editing())
        return true;
    try {
        m_table->post();
        return true;
    } catch (const DbError& e) {
        report(e.message());
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// A record in Browse is put into Edit so that post() posts it even with no change.
bool FormBinding::save()
{
    if (!m_table->hasRecord())
        return false;
    try {
        if (m_table->state() == DataSetState::Browse)
            m_table->edit();
    } catch (const DbError& e) {
        report(e.message());
        return false;
    }
    return post();
}

// Bindings are refreshed even when no edit was open, which drops any unwritten change in the
// controls.
void FormBinding::cancel()
{
    if (editing()) {
        try {
            m_table->cancel();
        } catch (const DbError& e) {
            report(e.message());
        }
    }
    for (FieldBinding* b : m_bindings)
        b->refresh();
}

ErrorSink errorSinkFor(UserTalk& talk)
{
    // The sink holds talk by reference: the UserTalk must outlive every control given this sink.
    return [&talk](const QString& message) { talk.error(message); };
}

// ---------------------------------------------------------------------------
// Control states

void applyChangedControlStates(QWidget* form, const QList<NamedState>& states, QList<NamedState>& applied)
{
    // An unchanged list is skipped. applied takes the new list before it is applied.
    if (states == applied)
        return;
    applied = states;
    applyControlStates(form, states);
}

void applyControlStates(QWidget* form, const QList<NamedState>& states)
{
    for (const NamedState& s : states) {
        // A dialog the form opened is its child too, with controls of its own: only the
        // form's own window counts.
        QList<QObject*> found = form->findChildren<QObject*>(s.objectName);
        // Drops widgets of another window, such as a dialog the form opened. Actions and menus
        // stay, since a menu pops up as a window of its own.
        found.removeIf([form](QObject* o) {
            const auto* w = qobject_cast<QWidget*>(o);
            return w && !qobject_cast<const QMenu*>(w) && w->window() != form->window(); // a menu pops up
        });
        // Exactly one object must remain, or the whole call throws. States earlier in the list
        // have already been applied by then.
        if (found.size() != 1)
            throw FormError(QStringLiteral("%1: no single control '%2' to set").arg(formName(form), s.objectName));
        QObject* object = found.first();
        // A submenu is switched through the action that opens it.
        if (auto* menu = qobject_cast<QMenu*>(object))
            object = menu->menuAction(); // a submenu is switched as the command that opens it
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setEnabled(s.state.enabled);
            action->setVisible(s.state.visible);
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            throw FormError(
                QStringLiteral("%1: '%2' is neither a control nor a command").arg(formName(form), s.objectName));
        // A binding is a direct child of its control, and for radio buttons of their container.
        // The binding sets its own read-only and grey look; enabled=false only disables the
        // control further and never enables it.
        if (auto* binding = widget->findChild<FieldBinding*>(QString(), Qt::FindDirectChildrenOnly)) {
            binding->setRuledReadOnly(s.state.readOnly); // read-only also disables
            if (!s.state.enabled)
                widget->setEnabled(false);
        } else {
            if (auto* line = qobject_cast<QLineEdit*>(widget))
                line->setReadOnly(s.state.readOnly);
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
                memo->setReadOnly(s.state.readOnly);
            else if (auto* text = qobject_cast<QTextEdit*>(widget))
                text->setReadOnly(s.state.readOnly);
            else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
                spin->setReadOnly(s.state.readOnly);
            else if (auto* date = qobject_cast<DateEdit*>(widget))
                date->setReadOnly(s.state.readOnly);
            // Without a binding, read-only also disables the control.
            widget->setEnabled(s.state.enabled && !s.state.readOnly);
        }
        // setVisible is called only when the visibility would change; isHidden() is true for a
        // widget hidden explicitly.
        if (widget->isHidden() == s.state.visible)
            widget->setVisible(s.state.visible);
    }
}

} // namespace mw
