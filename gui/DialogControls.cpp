/*
 * Ties combo box items to engine values through their item data, so dialogs exchange identifiers
 * instead of list positions. Attribute text becomes numbers through clString::ToInt, and numbers
 * become text again through decimal.
 */
#include "gui/DialogControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QString>
#include <QVariant>

#include "system/clXmlElement.h"

void addNames(QComboBox *pBox, const EngineNameEntry *pTable, int32_t iDefault)
{
    // A row with a null name ends the table.
    for (const EngineNameEntry *pRow = pTable; pRow->cpName != nullptr; pRow++)
        pBox->addItem(QString::fromLatin1(pRow->cpName), pRow->iValue);
    // findData gives -1 for an unlisted default, which clears the selection, unlike in
    // selectListed.
    pBox->setCurrentIndex(pBox->findData(iDefault));
}

void selectListed(QComboBox *pBox, int32_t iId)
{
    const int iIndex = pBox->findData(iId);
    if (iIndex >= 0)
        pBox->setCurrentIndex(iIndex);
}

void selectListed(QComboBox *pBox, const clString &strValue)
{
    selectListed(pBox, strValue.ToInt());
}

Qt::CheckState switchState(const clString &strValue)
{
    return strValue.ToInt() != 0 ? Qt::Checked : Qt::Unchecked;
}

void readInt(const clXmlElement &Element, const char *cpName, int32_t &iValue)
{
    const clString *pValue = nullptr;
    // Without the attribute, iValue keeps what the caller put there.
    if (Element.GetAttribute(&pValue, cpName))
        iValue = pValue->ToInt();
}

const char *onOff(const QCheckBox *pBox)
{
    return pBox->isChecked() ? "1" : "0";
}

clString decimal(qlonglong llValue)
{
    clString strValue;
    strValue.SetInt64(llValue);
    return strValue;
}

void setFromCurrent(clXmlElement &Element, const char *cpName, const QComboBox *pCombo)
{
    if (pCombo->currentIndex() >= 0)
        Element.SetAttribute(cpName, decimal(pCombo->currentData().toLongLong()).c_str());
}
