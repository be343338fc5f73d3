// The converter's output file format and the output bit depth, or for MP3
// files the encoder's rate control.
#include <QMessageBox>
#include <QPoint>
#include <QSignalBlocker>
#include <cstdint>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/OutputFormats.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"

namespace
{

// The depth the MP3 writer takes in: 15 bits for "MP3dm", else 32.
uint32_t mp3Depth(const QString &strFormat)
{
    // The shown text decides because both kinds of entry reach this function with iWriterMp3 as
    // their value, so the item's data can't tell them apart.
    return strFormat == QLatin1String(cpFormatMp3dm) ? 15 : 32;
}

}  // namespace

// Refills the format list for the engine's current output kind, 1-bit or not, and selects its
// first entry. The slot is off while the list changes, since clear(), the first addItem() and
// setCurrentIndex() would each run formatChanged() on a half-built list. Without an engine the
// list stays empty.
void clMainWindow::updateFormats()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    disconnect(comboBoxFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::formatChanged);
    comboBoxFormat->clear();
    if (pEngine != nullptr)
    {
        for (const OutputFormatItem &Item : outputFormats(pEngine->GetSDM()))
            comboBoxFormat->addItem(QString::fromLatin1(Item.cpText), Item.iWriterType);
        comboBoxFormat->setCurrentIndex(0);
        // The engine is told directly, because the disconnected slot does not pass the new
        // selection on.
        pEngine->WriterSetFormat(0, true, 0);
    }
    // Must follow the filling and match the disconnect above: left out, the user's choices go
    // unheard; done twice, each choice runs the slot twice.
    connect(comboBoxFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::formatChanged);
}

// Rebuilds the second list to suit the output: depths 8 to 32, the MP3 settings, or a lone 1 for
// 1-bit output. The item values differ in type, a number for depths and a QPoint for MP3 settings,
// so readers must check the format before converting them.
void clMainWindow::updateBits()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    disconnect(comboBoxBits, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::bitsChanged);
    comboBoxBits->clear();
    if (pEngine != nullptr && !pEngine->GetSDM())
    {
        if (comboBoxFormat->currentData().toInt() != iWriterMp3)
        {
            for (int iDepth = 8; iDepth <= 32; iDepth++)
                comboBoxBits->addItem(QString::number(iDepth), iDepth);
            // findData() gives -1 for a stored depth outside 8 to 32, which leaves no entry
            // selected.
            comboBoxBits->setCurrentIndex(comboBoxBits->findData(iBits));
            // A stored 16 goes in as 16, a stored 32 as 24. When formatChanged() is the caller, it
            // sets the depth again from the list afterwards.
            pEngine->SetBits(static_cast<uint32_t>(iBits > 24 ? 24 : iBits));
        }
        else
        {
            pEngine->SetBits(mp3Depth(comboBoxFormat->currentText()));
            for (const Mp3SettingItem &Item : mp3Settings())
                comboBoxBits->addItem(Item.strText, Item.Setting);
            comboBoxBits->setCurrentIndex(0);
        }
    }
    else if (pEngine != nullptr)
    {
        // 1-bit output: the one depth there is, shown; the engine's is not touched.
        comboBoxBits->addItem(QStringLiteral("1"), 1);
        comboBoxBits->setCurrentIndex(0);
    }
    connect(comboBoxBits, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::bitsChanged);
}

// Selects the format given by iFormatOverride, changing the output mode first if only the other
// kind offers it. Needs a live engine, as the pointer is used unchecked. A format neither kind
// offers leaves the mode alone and ends in the status message.
void clMainWindow::selectFormatOverride()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    const bool bSdm = pEngine->GetSDM();
    if (!offersFormat(bSdm, iFormatOverride) && offersFormat(!bSdm, iFormatOverride))
    {
        // Bit 0 of a mode is 1-bit output, bit 1 the null output.
        const int iMode = comboBoxMode->currentData().toInt();
        // Keeps the null output bit and flips the 1-bit one: mode 2 without 1-bit output wants 3,
        // and if the list has no 3, 3 ^ 2 tries 1. A mode of 0 or below counts as having no null
        // output.
        const int iWanted = (iMode > 0 ? iMode & 2 : 0) | (bSdm ? 0 : 1);
        int iModeIndex = comboBoxMode->findData(iWanted);
        if (iModeIndex < 0)
            iModeIndex = comboBoxMode->findData(iWanted ^ 2);
        if (iModeIndex >= 0)
            comboBoxMode->setCurrentIndex(iModeIndex);
    }
    // Searched only after the mode change, so the lookup sees the list as it stands then.
    const int iIndex = comboBoxFormat->findData(iFormatOverride, Qt::UserRole, Qt::MatchExactly);
    // An index of -1 clears the selection, and formatChanged() ignores it.
    comboBoxFormat->setCurrentIndex(iIndex);
    if (iIndex < 0)
    {
        const char *cpText = formatText(iFormatOverride);
        showStatus(tr("Output format not available: %1")
                       .arg(cpText != nullptr ? QString::fromLatin1(cpText) : QString::number(iFormatOverride)));
    }
}

void clMainWindow::formatChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::formatChanged(): ", [&] {
        const int iFormat = comboBoxFormat->itemData(iIndex).toInt();
        // The depth chosen before the rebuild; an MP3 item's value is a
        // point and carries none.
        bool bChosen = false;
        const int iChosen = comboBoxBits->currentData().toInt(&bChosen);
        updateRates();
        updateBits();
        QPoint Setting(0, 0);
        if (iFormat == iWriterMp3)
        {
            // A warning only: the format is still handed to the engine below.
            if (!isMp3Rate(comboBoxRate->currentData().toUInt()))
                QMessageBox::warning(this, tr("Warning"), tr("MP3 format only supports 32, 44.1 and 48 kHz!"),
                                     QMessageBox::Ok);
            Setting = comboBoxBits->currentData().toPoint();
            pEngine->SetBits(mp3Depth(comboBoxFormat->currentText()));
        }
        else if (pEngine->GetSDM() || comboBoxBits->count() == 0)
            pEngine->SetBits(0);
        else
        {
            // The list keeps the chosen depth, else shows the stored one;
            // the engine writes the depth shown.
            if (bChosen)
            {
                // The blocker keeps bitsChanged() from running, since the depth is set just below.
                // A chosen 20 sits at index 12, as the list starts at 8.
                const QSignalBlocker Blocker(comboBoxBits);
                comboBoxBits->setCurrentIndex(comboBoxBits->findData(iChosen));
            }
            if (comboBoxBits->currentIndex() >= 0)
                pEngine->SetBits(static_cast<uint32_t>(comboBoxBits->currentData().toInt()));
        }
        // A point (1, 192) is passed as true and 192; other formats pass false and 0, the point's
        // initial value.
        pEngine->WriterSetFormat(iFormat, Setting.x() != 0, Setting.y());
        refreshTrackTable();
    });
}

// Passes a new choice in the second list to the engine. For MP3 the choice goes to the writer,
// while the depth still follows the format's text.
void clMainWindow::bitsChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::bitsChanged(): ", [&] {
        const QVariant Value = comboBoxBits->itemData(iIndex);
        if (comboBoxFormat->currentData().toInt() != iWriterMp3)
        {
            // The single entry of 1-bit output is for display and sets nothing.
            if (!pEngine->GetSDM())
                pEngine->SetBits(static_cast<uint32_t>(Value.toInt()));
            return;
        }
        pEngine->SetBits(mp3Depth(comboBoxFormat->currentText()));
        const QPoint Setting = Value.toPoint();
        pEngine->WriterSetFormat(iWriterMp3, Setting.x() != 0, Setting.y());
    });
}
