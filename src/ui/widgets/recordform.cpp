#include "widgets/recordform.h"

#include "shared/usertalk.h"
#include "widgets/tableviewlink.h"

#include <QEvent>
#include <QTableView>

namespace mw {

RecordForm::RecordForm(const RecordFormSpec& spec, const RecordFormServices& services)
    : QObject(spec.form)
    , m_spec(spec)
    , m_services(services)
    , m_window(spec.form->window())
{
    const ErrorSink sink = m_services.talk ? errorSinkFor(*m_services.talk) : ErrorSink();
    m_binding = new FormBinding(spec.form, *spec.table, *spec.bindings, sink, m_services.data);
    m_binding->setSessionEnd(spec.end);
    if (spec.grid) {
        m_model = new TableModel(spec.table, spec.columns, this);
        m_gridLink = bindTableView(spec.grid, m_model, sink);
    }
    if (m_services.pickDate)
        for (FieldBinding* b : m_binding->bindings())
            if (auto* date = qobject_cast<DateEdit*>(b->control()))
                date->setPicker(m_services.pickDate);
    connect(spec.table, &TTable::recordChanged, this, [this] { applyRules(); });
    connect(spec.table, &TTable::stateChanged, this, [this] { applyRules(); });
    m_window->installEventFilter(this);
}

RecordForm::~RecordForm()
{
    // The grid and the bindings go before the table is left as it was.
    if (m_spec.table)
        disconnect(m_spec.table, nullptr, this, nullptr);
}

void RecordForm::attachHelp(QBoxLayout* buttons, int topic)
{
    if (m_services.attachHelp)
        m_services.attachHelp(m_window, buttons, topic);
}

bool RecordForm::save() { return m_binding->save(); }

bool RecordForm::post() { return m_binding->post(); }

void RecordForm::discard() { m_binding->cancel(); }

void RecordForm::applyRules(bool force)
{
    if (m_spec.rules) {
        const QList<NamedState> states = m_spec.rules();
        if (force || !m_anyApplied || states != m_applied) {
            m_applied = states;
            m_anyApplied = true;
            applyControlStates(m_spec.form, states);
        }
    }
    if (m_spec.afterRules)
        m_spec.afterRules();
}

void RecordForm::activate()
{
    if (editing()) {
        applyRules();
        return;
    }
    if (m_spec.refresh)
        m_spec.refresh();
    applyRules(true);
    if (m_gridLink)
        m_gridLink->showCurrent();
}

bool RecordForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::ActivationChange && m_window->isActiveWindow())
        activate();
    return QObject::eventFilter(watched, event);
}

} // namespace mw
