#pragma once
// Which controls of a window a user may use: a table of rules, one per control's
// object name, each a pure function of a context (rights, settings, facts of the
// record on screen) to a state: enabled, visible, read-only. A window has one such
// table in the core, tested by itself; the window applies the states it gives.
// Controls the table does not name keep the default state (enabled, visible,
// writable).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

namespace mw {

struct ControlState
{
    bool enabled = true;
    bool visible = true;
    bool readOnly = false;
    bool operator==(const ControlState&) const = default;
};

inline ControlState enabledIf(bool on) { return {on, true, false}; }
inline ControlState visibleIf(bool on) { return {true, on, false}; }
// A field the user may change only when on: otherwise disabled and read-only.
inline ControlState writableIf(bool on) { return {on, true, !on}; }

// One control's state, by object name.
struct NamedState
{
    QString objectName;
    ControlState state;
    bool operator==(const NamedState&) const = default;
};

template <class Context> class RuleTable
{
public:
    using Rule = std::function<ControlState(const Context&)>;
    struct Entry
    {
        const char* objectName;
        Rule rule;
    };

    RuleTable(std::initializer_list<Entry> entries)
        : m_entries(entries)
    {
    }
    // A table made from another table of the window's controls.
    explicit RuleTable(QList<Entry> entries)
        : m_entries(std::move(entries))
    {
    }

    // The state of the control of that name; the default for a name without a rule.
    ControlState stateOf(const QString& objectName, const Context& context) const
    {
        for (const Entry& e : m_entries)
            if (objectName == QLatin1String(e.objectName))
                return e.rule(context);
        return {};
    }

    // Every named control's state, in the table's order.
    QList<NamedState> states(const Context& context) const
    {
        QList<NamedState> out;
        out.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            out.append({QLatin1String(e.objectName), e.rule(context)});
        return out;
    }

    // The object names the rules name, in the table's order.
    QStringList names() const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            out << QLatin1String(e.objectName);
        return out;
    }

private:
    QList<Entry> m_entries;
};

} // namespace mw
