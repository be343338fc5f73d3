// The converter's output file format and the output bit depth, or for MP3
// files the encoder's rate control.
#include <QMessageBox>
#include <QPoint>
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
    return strFormat == QLatin1String(cpFormatMp3dm) ? 15 : 32;
}

}  // namespace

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
        pEngine->WriterSetFormat(0, true, 0);
    }
    connect(comboBoxFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::formatChanged);
}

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
            comboBoxBits->setCurrentIndex(comboBoxBits->findData(iBits));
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
    connect(comboBoxBits, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::bitsChanged);
}

void clMainWindow::formatChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::formatChanged(): ", [&] {
        const int iFormat = comboBoxFormat->itemData(iIndex).toInt();
        // An MP3 item's value is a point, which reads as depth 0.
        const int iDepth = iFormat == iWriterMp3 ? 32 : comboBoxBits->currentData().toInt();
        updateRates();
        updateBits();
        QPoint Setting(0, 0);
        if (iFormat == iWriterMp3)
        {
            if (!isMp3Rate(comboBoxRate->currentData().toUInt()))
                QMessageBox::warning(this, tr("Warning"), tr("MP3 format only supports 32, 44.1 and 48 kHz!"),
                                     QMessageBox::Ok);
            Setting = comboBoxBits->currentData().toPoint();
        }
        const QString strFormat = comboBoxFormat->currentText();
        pEngine->SetBits(strFormat == QLatin1String(cpFormatMp3dm) ? 15 : static_cast<uint32_t>(iDepth));
        pEngine->WriterSetFormat(iFormat, Setting.x() != 0, Setting.y());
        refreshTrackTable();
    });
}

void clMainWindow::bitsChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::bitsChanged(): ", [&] {
        const QVariant Value = comboBoxBits->itemData(iIndex);
        if (comboBoxFormat->currentData().toInt() != iWriterMp3)
        {
            if (!pEngine->GetSDM())
                pEngine->SetBits(static_cast<uint32_t>(Value.toInt()));
            return;
        }
        pEngine->SetBits(mp3Depth(comboBoxFormat->currentText()));
        const QPoint Setting = Value.toPoint();
        pEngine->WriterSetFormat(iWriterMp3, Setting.x() != 0, Setting.y());
    });
}
