// The matrix dialog's profiles (Load, Save, Delete) and its write-back on OK.
#include <QCheckBox>
#include <QComboBox>

#include "gui/LoggedSlot.h"
#include "gui/clDialogMatrix.h"
#include "system/clXmlElement.h"

namespace
{

// The first "matrix_profile" under Engine named exactly strName; null when none.
clXmlElement *findProfile(clXmlElement &Engine, const QString &strName)
{
    // Stays null when FindElement() has no match, which is what the callers test for.
    clXmlElement *pProfile = nullptr;
    Engine.FindElement(&pProfile, "matrix_profile", "name", strName.toUtf8().constData());
    return pProfile;
}

}  // namespace

// Copies the named profile into XEMatrix and refills the table from it. With an unknown name
// XEMatrix stays as it was and the table is refilled from that.
void clDialogMatrix::loadClicked(bool)
{
    runLoggedAt('!', "clDialogMatrix::loadClicked(): ", [this] {
        if (clXmlElement *pProfile = findProfile(XEEngine, comboBoxProfile->currentText()))
        {
            XEMatrix.Assign(*pProfile);
            // The source is a "matrix_profile" element; setting the name keeps XEMatrix a "matrix"
            // element after the copy.
            XEMatrix.strName = "matrix";
        }
        updateTable(XEMatrix);
    });
}

// Writes the table into the profile of that name, overwriting an existing one without asking. Only
// a new name gets an element and a list entry, so saving twice adds no duplicate.
void clDialogMatrix::saveClicked(bool)
{
    runLoggedAt('!', "clDialogMatrix::saveClicked(): ", [this] {
        const QString strName = comboBoxProfile->currentText();
        if (strName.isEmpty())
            return;
        clXmlElement *pProfile = findProfile(XEEngine, strName);
        if (pProfile == nullptr)
        {
            pProfile = new clXmlElement("matrix_profile");
            XEEngine.AppendElement(pProfile);
            comboBoxProfile->addItem(strName);
        }
        updateConfig(*pProfile);
    });
}

void clDialogMatrix::deleteClicked(bool)
{
    runLoggedAt('!', "clDialogMatrix::deleteClicked(): ", [this] {
        const QString strName = comboBoxProfile->currentText();
        if (strName.isEmpty())
            return;
        clXmlElement *pProfile = findProfile(XEEngine, strName);
        if (pProfile == nullptr)
            return;
        // Detached from the tree first, then freed, so XEEngine keeps no pointer to a deleted
        // element.
        XEEngine.RemoveElement(pProfile);
        delete pProfile;
        const int iIndex = comboBoxProfile->findText(strName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (iIndex >= 0)
        {
            comboBoxProfile->removeItem(iIndex);
            // Removing the current item makes Qt select a neighbour; clearing the selection keeps
            // another profile from looking chosen.
            comboBoxProfile->setCurrentIndex(-1);
        }
    });
}

// Writes the table back to XEMatrix, then sets "enabled" from the check box last, so that the
// check box decides.
void clDialogMatrix::accepted()
{
    runLoggedAt('!', "clDialogMatrix::accepted(): ", [this] {
        updateConfig(XEMatrix);
        XEMatrix.SetAttribute("enabled", checkBoxEnable->isChecked() ? "1" : "0");
    });
}
