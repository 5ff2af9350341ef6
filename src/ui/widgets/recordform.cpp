/*
 * Builds and runs the host of one bound table. The constructor makes the form binding, then the
 * grid model and its view link, gives the date picker to the date edits, and connects the table's
 * record and state signals and the window's activation to the rules. Saving, posting, discarding,
 * inserting and deleting go through the FormBinding. A DbError raised on the way is passed to the
 * user talk when there is one. An activation rereads the tables through the setup's refresh,
 * unless a session is open.
 */
#include "widgets/recordform.h"

#include "shared/usertalk.h"
#include "widgets/tableviewlink.h"

#include <QEvent>
#include <QTableView>

namespace mw {

RecordForm::RecordForm(const RecordFormSetup& setup, const RecordFormServices& services)
    : QObject(setup.form)
    , m_setup(setup)
    , m_services(services)
    , m_window(setup.form->window())
{
    // Errors of the bindings and of the grid go to the user talk; with no talk both get a
    // default-constructed sink.
    const ErrorSink sink = m_services.talk ? errorSinkFor(*m_services.talk) : ErrorSink();
    m_binding = new FormBinding(setup.form, *setup.table, *setup.bindings, sink, m_services.data);
    m_binding->setSessionEnd(setup.end);
    if (setup.grid) {
        // The model is made before the view link, so the model hears the table's signals first and
        // its rows are up to date when the link reacts.
        m_model = new TableModel(setup.table, setup.columns, this);
        m_gridLink = bindTableView(setup.grid, m_model, sink);
    }
    // Only the date edits among the bound controls are given the picker; with no picker they are
    // left as they are.
    if (m_services.pickDate)
        for (FieldBinding* b : m_binding->bindings())
            if (auto* date = qobject_cast<DateEdit*>(b->control()))
                date->setPicker(m_services.pickDate);
    connect(setup.table, &TTable::recordChanged, this, [this] { applyRules(); });
    connect(setup.table, &TTable::stateChanged, this, [this] { applyRules(); });
    // The top-level window is watched rather than the form, so a form on a page still hears when
    // its window becomes active.
    m_window->installEventFilter(this);
    if (setup.helpTopic != 0)
        attachHelp(setup.helpButtons, setup.helpTopic);
}

RecordForm::~RecordForm()
{
    // The bindings and the grid go before the scopes give the table back.
    disconnect(m_setup.table, nullptr, this, nullptr);
    delete m_binding;
    delete m_model;
    // Popping from the back releases the scopes in the reverse order of hold(), the last held
    // first.
    while (!m_scopes.empty())
        m_scopes.pop_back();
}

void RecordForm::attachHelp(QBoxLayout* buttons, int topic)
{
    if (m_services.attachHelp)
        m_services.attachHelp(m_window, buttons, topic);
}

bool RecordForm::save() { return m_binding->save(); }

bool RecordForm::post() { return m_binding->post(); }

void RecordForm::discard() { m_binding->cancel(); }

bool RecordForm::insert(const std::function<void(TTable&)>& fill)
{
    // An open session is posted first; when that is refused, no record is appended and the session
    // stays open.
    if (!post())
        return false;
    try {
        table().append();
        if (fill)
            fill(table());
        return true;
    } catch (const DbError& e) {
        tell(e.message());
    }
    return false;
}

bool RecordForm::remove(const QString& question, bool stop)
{
    TTable& t = table();
    if (!t.hasRecord())
        return false;
    // A record not yet posted has nothing stored to delete, so it is dropped without asking.
    if (t.state() == DataSetState::Insert) {
        discard();
        return true;
    }
    // With no user talk nothing is asked and the record is deleted at once.
    if (m_services.talk && !(stop ? m_services.talk->askStop(question) : m_services.talk->ask(question)))
        return false;
    try {
        t.deleteRecord();
        return true;
    } catch (const DbError& e) {
        tell(e.message());
    }
    return false;
}

void RecordForm::tell(const QString& message) const
{
    if (m_services.talk)
        m_services.talk->error(message);
}

void RecordForm::applyRules(bool force)
{
    if (m_setup.rules) {
        QList<NamedState> states;
        try {
            states = m_setup.rules();
        } catch (const DbError& e) {
            tell(e.message());
            return;
        }
        // The states are applied on the first call, when forced, or when they differ from the last
        // ones. An equal list leaves the controls alone, so typing is not undone. afterRules runs
        // every time unless the rule function threw.
        if (force || !m_anyApplied || states != m_applied) {
            m_applied = states;
            m_anyApplied = true;
            applyControlStates(m_setup.form, states);
        }
    }
    if (m_setup.afterRules)
        m_setup.afterRules();
}

void RecordForm::activate()
{
    // With an open session only the rules are reapplied; the refresh is skipped, since rereading
    // the tables would post the session.
    if (editing()) {
        applyRules();
        return;
    }
    try {
        if (m_setup.refresh)
            m_setup.refresh();
    } catch (const DbError& e) {
        tell(e.message());
    }
    applyRules(true);
    if (m_gridLink)
        m_gridLink->showCurrent();
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only the watched window becoming active counts; losing activation does nothing, and the
    // event is always passed on.
    if (watched == m_window && event->type() == QEvent::ActivationChange && m_window->isActiveWindow())
        activate();
    return QObject::eventFilter(watched, event);
}

} // namespace mw
