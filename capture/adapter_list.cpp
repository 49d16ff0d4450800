/*
 * Picks the entry to preselect in the adapter list.
 */
#include "capture/adapter_list.h"

namespace capture {

int preselectedAdapter(const QStringList &descriptions, int storedIndex)
{
    if (storedIndex >= 0 && storedIndex < descriptions.size())
        return storedIndex;
    int selected = -1;
    // The loop does not stop at a match, so the last match wins.
    for (int i = 0; i < descriptions.size(); ++i)
        if (descriptions[i].contains("Microsoft's") || descriptions[i].contains("Packet Scheduler"))
            selected = i;
    return selected;
}

} // namespace capture
