#pragma once
// Sets one of a table's events (TTable::beforeDelete and the others) for as long as
// the scope lives, then puts the event that was set before back. The new event may
// run the one it replaced through runSaved, so a table rule keeps working.

#include "datastore/table.h"

#include <utility>

namespace mw {

class EventScope
{
public:
    EventScope(TTable::Event& slot, TTable::Event event)
        : m_slot(slot)
        , m_saved(std::exchange(slot, std::move(event)))
    {
    }
    ~EventScope() { m_slot = std::move(m_saved); }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

    // The event that was set before, to be run by the new one.
    void runSaved(TTable& t) const
    {
        if (m_saved)
            m_saved(t);
    }

private:
    TTable::Event& m_slot;
    TTable::Event m_saved;
};

} // namespace mw
