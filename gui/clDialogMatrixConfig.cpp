// The matrix dialog between form and element: reading a matrix (or profile)
// into the controls and writing the controls into one.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>
#include <QTableWidgetItem>

#include "core/clException.h"
#include "gui/LoggedSlot.h"
#include "gui/clDialogMatrix.h"
#include "gui/clDialogMatrixParameters.h"
#include "system/clXmlElement.h"

using namespace matrixdialog;

namespace
{

// The number the engine reads from the text ("+6", " 6" and "6dB" give 6),
// 0 when it finds none.
double leadingNumber(const clString &strText)
{
    // Catching here keeps one bad gain from ending the whole reading; the row shows 0 and the loop
    // goes on. Other exception types still pass through.
    try
    {
        return strText.ToDouble();
    }
    catch (const clXString &)
    {
        return 0.0;
    }
}

// A channel index attribute from 0 to 127; false when out of range.
bool channelIndex(const clString &strValue, int &iIndex)
{
    // Both 128 and -1 are refused. ToInt() is not guarded here, so text it throws on ends the
    // whole reading, whereas an out-of-range number only skips its pipeline.
    iIndex = strValue.ToInt();
    return iIndex >= 0 && iIndex < MatrixRows;
}

const char *switchText(bool bOn)
{
    return bOn ? "1" : "0";
}

// Gives the first "plugin" child of the type, so a duplicate further down is ignored; null when
// there is none.
clXmlElement *firstPlugin(clXmlElement &PostProcess, const char *cpType)
{
    for (clXmlElement *pChild : PostProcess.listElements)
    {
        const clString *pType = nullptr;
        if (pChild->strName.Equals("plugin") && pChild->GetAttribute(&pType, "type") && pType->Equals(cpType))
            return pChild;
    }
    return nullptr;
}

}  // namespace

void clDialogMatrix::updateTable(clXmlElement &Element)
{
    // Controls set before a failure keep their new values; nothing is rolled back.
    runLoggedAt('!', "clDialogMatrix::updateTable(): ", [&] { fillFromElement(Element); });
}

void clDialogMatrix::updateConfig(clXmlElement &Element)
{
    runLoggedAt('!', "clDialogMatrix::updateConfig(): ", [&] { writeElement(Element); });
}

void clDialogMatrix::fillFromElement(clXmlElement &Element)
{
    const clString *pValue = nullptr;
    // An absent attribute leaves this box as it is, while an absent "expand_hf" below clears its
    // box.
    if (Element.GetAttribute(&pValue, "channel_map"))
        checkBoxChannelMap->setChecked(pValue->ToInt() != 0);
    if (XEMatrix.GetAttributeDefault("engine", "1").ToInt() != 0)
        radioButtonOverlapAdd->setChecked(true);
    else
        radioButtonOverlapSave->setChecked(true);
    checkBoxExpandHF->setChecked(XEMatrix.GetAttribute(&pValue, "expand_hf") && pValue->ToInt() != 0);

    const QLocale Locale;
    for (clXmlElement *pChild : Element.listElements)
    {
        const clString *pChannel = nullptr, *pSource = nullptr, *pMix = nullptr, *pGain = nullptr,
                       *pProcess = nullptr;
        // A pipeline counts only with all five attributes and its three indices in range;
        // otherwise its row keeps what it showed before. If two name the same channel, the later
        // one wins.
        if (!pChild->strName.Equals("pipeline") || !pChild->GetAttribute(&pChannel, "channel") ||
            !pChild->GetAttribute(&pSource, "source") || !pChild->GetAttribute(&pMix, "mixdown") ||
            !pChild->GetAttribute(&pGain, "gain") || !pChild->GetAttribute(&pProcess, "process"))
            continue;
        int iRow = 0, iSource = 0, iMix = 0;
        if (!channelIndex(*pChannel, iRow) || !channelIndex(*pSource, iSource) || !channelIndex(*pMix, iMix))
            continue;
        auto *pSourceBox = static_cast<QComboBox *>(tableWidgetMatrix->cellWidget(iRow, ColSource));
        auto *pMixBox = static_cast<QComboBox *>(tableWidgetMatrix->cellWidget(iRow, ColMix));
        auto *pUnitBox = static_cast<QComboBox *>(tableWidgetMatrix->cellWidget(iRow, ColUnit));
        pSourceBox->setCurrentIndex(pSourceBox->findData(iSource));
        pMixBox->setCurrentIndex(pMixBox->findData(iMix));
        // A leading L marks a linear factor, anything else is dB. "L0.5" loses its first character
        // and shows as 0.5 with unit Lin; "-6" shows as -6.00 with unit dB; an empty text counts
        // as dB and shows 0.00. The digits follow the user's locale, the same one writeElement()
        // parses with.
        const bool bLinear = pGain->c_str()[0] == 'L';
        pUnitBox->setCurrentIndex(pUnitBox->findData(bLinear ? 1 : 0));
        const QString strGain = bLinear ? Locale.toString(leadingNumber(pGain->SubString(1)), 'g', 6)
                                        : Locale.toString(leadingNumber(*pGain), 'f', 2);
        tableWidgetMatrix->item(iRow, ColGain)->setText(strGain);
        tableWidgetMatrix->item(iRow, ColProcess)->setText(QString::fromUtf8(pProcess->c_str()));
    }

    clXmlElement *pPostProcess = nullptr;
    if (Element.GetElement(&pPostProcess, "post_process"))
    {
        for (int iRow = 0; iRow < static_cast<int>(std::size(Plugins)); iRow++)
        {
            const PluginSpec &Plugin = Plugins[iRow];
            // A plug-in missing from the element keeps its row as it stands, and a missing
            // attribute likewise keeps its control.
            clXmlElement *pPlugin = firstPlugin(*pPostProcess, Plugin.cpType);
            if (pPlugin == nullptr)
                continue;
            if (pPlugin->GetAttribute(&pValue, "enabled"))
                static_cast<QCheckBox *>(tableWidgetPostProcess->cellWidget(iRow, ColEnabled))
                    ->setChecked(pValue->ToInt() != 0);
            if (pPlugin->GetAttribute(&pValue, "preset"))
            {
                auto *pPreset = static_cast<QComboBox *>(tableWidgetPostProcess->cellWidget(iRow, ColPreset));
                // A preset the list lacks gives -1, so the box goes blank and the next write
                // stores an empty "preset".
                pPreset->setCurrentIndex(pPreset->findData(QString::fromUtf8(pValue->c_str())));
            }
            for (int iParam = 0; iParam < Plugin.iParameters; iParam++)
            {
                const ParameterSpec &Spec = Plugin.pParameters[iParam];
                if (!pPlugin->GetAttribute(&pValue, Spec.cpAttribute))
                    continue;
                QWidget *pControl = tableWidgetPostProcess->cellWidget(iRow, ColFirstParameter + iParam);
                // setValue() clamps: a stored number outside the range in Spec shows, and is later
                // written, as the nearest limit.
                if (Spec.bInteger)
                    static_cast<QSpinBox *>(pControl)->setValue(pValue->ToInt());
                else
                    static_cast<QDoubleSpinBox *>(pControl)->setValue(pValue->ToDouble());
            }
        }
    }

    if (Element.GetAttribute(&pValue, "name"))
    {
        // The list must already hold the profiles, as readDocument() leaves it. A name that is not
        // there, or differs in case, leaves the selection alone.
        const int iIndex = comboBoxProfile->findText(QString::fromUtf8(pValue->c_str()),
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (iIndex >= 0)
            comboBoxProfile->setCurrentIndex(iIndex);
    }
}

void clDialogMatrix::writeElement(clXmlElement &Element)
{
    // This drops "enabled" as well, and nothing below writes it, so a caller that needs it has to
    // set it afterwards.
    Element.Clear();
    const QString strName = comboBoxProfile->currentText();
    if (!strName.isEmpty())
        Element.SetAttribute("name", strName.toUtf8().constData());
    Element.SetAttribute("channel_map", switchText(checkBoxChannelMap->isChecked()));
    Element.SetAttribute("engine", radioButtonOverlapSave->isChecked() ? "0" : "1");
    Element.SetAttribute("expand_hf", switchText(checkBoxExpandHF->isChecked()));

    const QLocale Locale;
    for (int iRow = 0; iRow < MatrixRows; iRow++)
    {
        // With nothing selected, the row's own number is used, the same straight routing a new
        // table starts with.
        const auto fnChannel = [&](int iCol) {
            auto *pBox = static_cast<QComboBox *>(tableWidgetMatrix->cellWidget(iRow, iCol));
            return pBox->currentIndex() < 0 ? iRow : pBox->currentData().toInt();
        };
        // The child is appended first, so the element already holds it if a SetAttribute() throws.
        clXmlElement *pPipeline = new clXmlElement("pipeline");
        Element.AppendElement(pPipeline);
        pPipeline->SetAttribute("channel", clString(static_cast<int32_t>(iRow)).c_str());
        pPipeline->SetAttribute("source", clString(static_cast<int32_t>(fnChannel(ColSource))).c_str());
        pPipeline->SetAttribute("mixdown", clString(static_cast<int32_t>(fnChannel(ColMix))).c_str());
        bool bNumber = false;
        // Text that is no number in the user's locale, an empty cell included, becomes 0.
        double dGain = Locale.toDouble(tableWidgetMatrix->item(iRow, ColGain)->text(), &bNumber);
        if (!bNumber)
            dGain = 0.0;
        const auto *pUnit = static_cast<QComboBox *>(tableWidgetMatrix->cellWidget(iRow, ColUnit));
        // QString::number() writes a decimal point whatever the locale, so the stored text reads
        // the same everywhere: under a German locale, "-6,5" in dB becomes "-6.50" and "0,25" in
        // Lin becomes "L0.25". The L is what fillFromElement() tests for.
        const QString strGain = pUnit->currentData().toInt() == 1
                                    ? QStringLiteral("L") + QString::number(dGain, 'g', 6)
                                    : QString::number(dGain, 'f', 2);
        pPipeline->SetAttribute("gain", strGain.toUtf8().constData());
        pPipeline->SetAttribute("process", tableWidgetMatrix->item(iRow, ColProcess)->text().toUtf8().constData());
    }

    clXmlElement &PostProcess = Element.AddElement("post_process");
    for (int iRow = 0; iRow < static_cast<int>(std::size(Plugins)); iRow++)
    {
        const PluginSpec &Plugin = Plugins[iRow];
        // The element was cleared above, so a match is possible only when an earlier row has the
        // same type; the two rows would then share one child.
        clXmlElement *pPlugin = firstPlugin(PostProcess, Plugin.cpType);
        if (pPlugin == nullptr)
        {
            pPlugin = new clXmlElement("plugin");
            PostProcess.AppendElement(pPlugin);
            pPlugin->SetAttribute("type", Plugin.cpType);
        }
        pPlugin->SetAttribute(
            "enabled",
            switchText(static_cast<QCheckBox *>(tableWidgetPostProcess->cellWidget(iRow, ColEnabled))->isChecked()));
        const auto *pPreset = static_cast<QComboBox *>(tableWidgetPostProcess->cellWidget(iRow, ColPreset));
        // The temporary byte array lives until the end of this statement, which keeps the pointer
        // valid while SetAttribute() runs.
        pPlugin->SetAttribute("preset",
                              pPreset->currentIndex() < 0 ? "" : pPreset->currentData().toString().toUtf8().constData());
        for (int iParam = 0; iParam < Plugin.iParameters; iParam++)
        {
            const ParameterSpec &Spec = Plugin.pParameters[iParam];
            QWidget *pControl = tableWidgetPostProcess->cellWidget(iRow, ColFirstParameter + iParam);
            // Neither cast is checked at run time, so bInteger must be the flag the control was
            // built with.
            const clString strValue =
                Spec.bInteger ? clString(static_cast<int32_t>(static_cast<QSpinBox *>(pControl)->value()))
                              : clString::FromFloat(static_cast<QDoubleSpinBox *>(pControl)->value());
            pPlugin->SetAttribute(Spec.cpAttribute, strValue.c_str());
        }
    }
}
