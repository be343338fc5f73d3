// The folder pickers of the source and destination combos.
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <stdexcept>

#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"

namespace
{

struct PickerSide
{
    const char *cpKey;
    const char *cpCaption;
};

// Indexed by the side number that connectControls passes. The macro only marks the captions for
// translation; the tr() call in browseClicked looks them up, so the context has to stay
// clMainWindow.
constexpr PickerSide PickerSides[] = {
    {"SourcePath", QT_TRANSLATE_NOOP("clMainWindow", "Select source content folder")},
    {"DestinationPath", QT_TRANSLATE_NOOP("clMainWindow", "Select destination folder")},
};

}  // namespace

void clMainWindow::browseClicked(int iSide)
{
    if (pTarvanelEngine == nullptr)
        return;
    runLogged("clMainWindow::browseClicked(): ", [this, iSide] {
        // Must come before the table access, which has only entries 0 and 1.
        if (iSide != 0 && iSide != 1)
            throw std::runtime_error("unknown side");
        const PickerSide &Side = PickerSides[iSide];
        // A cancelled picker leaves an empty folder behind; the next one
        // starts at home again.
        QString strStart = rememberedFolder(Side.cpKey);
        if (strStart.isEmpty())
            strStart = QDir::homePath();
        const QString strFolder =
            QFileDialog::getExistingDirectory(this, tr(Side.cpCaption), strStart, QFileDialog::ShowDirsOnly);
        // The setting keeps Qt's forward slashes; only the text shown in the combo has native
        // separators.
        pSettings->setValue(QString::fromUtf8(Side.cpKey), strFolder);
        const QString strNative = QDir::toNativeSeparators(strFolder);
        if (iSide == 0)
        {
            // Setting the text does not emit editingFinished, so the new source is passed on
            // explicitly.
            comboBoxSource->setEditText(strNative);
            transportSelected(strNative, false);
        }
        else
            comboBoxDestination->setEditText(strNative);
    });
}
