/*
 * Signals before opening, so connected slots fill the list shown.
 */
#include "widgets/listonopencombobox.h"

namespace mw {

void ListOnOpenComboBox::showPopup()
{
    Q_EMIT aboutToShowList();
    QComboBox::showPopup();
}

} // namespace mw
