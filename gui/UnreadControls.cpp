/*
 * Compares what a control shows now with a snapshot taken when it could not be read. Expect()
 * opens a filling, Read() and NotStored() settle single controls, and ReadAll() or KeepUnread()
 * settles the rest and empties the expected list; Writes() then answers for the write-back.
 */
#include "gui/UnreadControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <algorithm>

namespace
{

// What the user sees of a combo box, check box or spin box.
QVariant shownState(const QWidget *pControl)
{
    // Index and text both count, since in an editable combo box the text can change while the
    // index stays.
    if (const auto *pCombo = qobject_cast<const QComboBox *>(pControl))
        return QVariantList{pCombo->currentIndex(), pCombo->currentText()};
    if (const auto *pCheck = qobject_cast<const QCheckBox *>(pControl))
        return int(pCheck->checkState());
    if (const auto *pDouble = qobject_cast<const QDoubleSpinBox *>(pControl))
        return pDouble->value();
    if (const auto *pSpin = qobject_cast<const QSpinBox *>(pControl))
        return pSpin->value();
    // Other widgets give an invalid value, which equals itself, so such a control never counts as
    // changed while unread.
    return {};
}

}  // namespace

void clUnreadControls::Expect(std::initializer_list<const QWidget *> Controls)
{
    vecExpected.insert(vecExpected.end(), Controls.begin(), Controls.end());
}

void clUnreadControls::Read(const QWidget *pControl)
{
    vecExpected.erase(std::remove(vecExpected.begin(), vecExpected.end(), pControl), vecExpected.end());
    mapUnread.erase(pControl);
}

void clUnreadControls::NotStored(const QWidget *pControl)
{
    vecExpected.erase(std::remove(vecExpected.begin(), vecExpected.end(), pControl), vecExpected.end());
    // emplace() leaves an existing entry alone, which is what keeps the first snapshot.
    mapUnread.emplace(pControl, shownState(pControl));
}

void clUnreadControls::ReadAll()
{
    for (const QWidget *pControl : vecExpected)
        mapUnread.erase(pControl);
    vecExpected.clear();
}

void clUnreadControls::KeepUnread()
{
    for (const QWidget *pControl : vecExpected)
        mapUnread.emplace(pControl, shownState(pControl));
    vecExpected.clear();
}

bool clUnreadControls::Writes(const QWidget *pControl) const
{
    const auto iter = mapUnread.find(pControl);
    // A control without a snapshot is written without a comparison.
    return iter == mapUnread.end() || iter->second != shownState(pControl);
}
