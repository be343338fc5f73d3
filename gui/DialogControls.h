// Steps the editing dialogs share: combo boxes filled from the engine's name
// tables and selected by their item data, switches read from and written as
// attribute text.
#pragma once

#include <Qt>
#include <QtGlobal>
#include <cstdint>

#include "core/clString.h"
#include "engine/EngineNames.h"

class QCheckBox;
class QComboBox;
class clXmlElement;

// Every row of the name table in its order (Latin-1 names, the values as
// item data), then the item with data iDefault selected.
void addNames(QComboBox *pBox, const EngineNameEntry *pTable, int32_t iDefault);
// The item whose data is iId, or the integer of strValue; the selection stays
// when no item has it. Throws when the text is not an integer.
void selectListed(QComboBox *pBox, int32_t iId);
void selectListed(QComboBox *pBox, const clString &strValue);
// Checked for a non-zero integer, else unchecked; throws when not an integer.
Qt::CheckState switchState(const clString &strValue);
// "1" checked, "0" otherwise.
const char *onOff(const QCheckBox *pBox);
// The integer of attribute cpName, when present, into iValue.
void readInt(const clXmlElement &Element, const char *cpName, int32_t &iValue);
// Decimal text ("%lld").
clString decimal(qlonglong llValue);
// Sets cpName to the current item's data in decimal; nothing without a
// current item.
void setFromCurrent(clXmlElement &Element, const char *cpName, const QComboBox *pCombo);
