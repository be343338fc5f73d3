// Helpers of the settings dialog tests: devices that exist only in memory,
// the dialog over a document as the settings action opens it, and the
// document's elements as comparable values.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineBackends.h"
#include "gui/ShellValues.h"
#include "gui/clDialogMeter.h"
#include "gui/clDialogSettings.h"
#include "output/clAudioEngine.h"
#include "output/clAudioEngineFactory.h"
#include "platform/audio/SimulatedEndpoints.h"
#include "platform/asio/AsioHost.h"
#include "system/clXmlElement.h"
#include "tests/gui/DeviceWorld.h"
#include "tests/gui/ToolRunSupport.h"

// While it lives: the endpoints "{spk}" ("Speakers", the default output)
// and "{mic}" ("Microphone", the default input), no ASIO driver, and Ondrel
// back-ends that find no adapter, so that no device search leaves the
// process; then the program's devices again (DeviceWorld.h).
class clSimulatedDevices
{
public:
    clSimulatedDevices()
    {
        using platform::audio::Flow;
        using platform::audio::SimulatedEndpoints;
        const auto fnAny = [](const platform::audio::WaveFormat &) { return true; };
        Endpoints.Add(SimulatedEndpoints::Device{"{spk}", "Speakers", Flow::Render, true, fnAny});
        Endpoints.Add(SimulatedEndpoints::Device{"{mic}", "Microphone", Flow::Capture, true, fnAny});
        Endpoints.SetDefault(Flow::Render, "{spk}");
        Endpoints.SetDefault(Flow::Capture, "{mic}");
        platform::audio::SetEndpointProvider(&Endpoints);
        AsioDrivers::UninstallAll();
        RegisterEngineBackends();
        for (const char *cpType : {"network", "network6"})
            clAudioEngineFactory::Register(cpType, true, [](const clXmlElement *) {
                return std::unique_ptr<clAudioEngine>(new clAudioEngine());
            });
    }
    ~clSimulatedDevices() { deviceworld::restore(); }
    clSimulatedDevices(const clSimulatedDevices &) = delete;
    clSimulatedDevices &operator=(const clSimulatedDevices &) = delete;

private:
    platform::audio::SimulatedEndpoints Endpoints;
};

// The settings dialog over a document (its own copy of the text, or a root
// held elsewhere), filled and shown as the settings action opens it.
class clSettingsDialogUnderTest
{
public:
    explicit clSettingsDialogUnderTest(const char *cpXml) : pRoot(&OwnRoot)
    {
        OwnRoot.ParseString(cpXml);
        open();
    }
    explicit clSettingsDialogUnderTest(clXmlElement &DocumentRoot) : pRoot(&DocumentRoot) { open(); }
    clSettingsDialogUnderTest(const clSettingsDialogUnderTest &) = delete;
    clSettingsDialogUnderTest &operator=(const clSettingsDialogUnderTest &) = delete;

    void pressOk() { QTest::mouseClick(Dialog.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    // The element at a path of child names below the root ("engine/input"),
    // each the first of its name; null when one is missing.
    clXmlElement *element(const char *cpPath)
    {
        clXmlElement *pElement = pRoot;
        for (const clString &strName : clString(cpPath).Split("/"))
            if (pElement == nullptr || !pElement->GetElement(&pElement, strName.c_str()))
                return nullptr;
        return pElement;
    }

private:
    void open()
    {
        Dialog.XEConfig = pRoot;
        Dialog.realize();
        Dialog.show();
        (void)QTest::qWaitForWindowExposed(&Dialog);
    }

    clXmlElement OwnRoot;
    clXmlElement *pRoot;

public:
    clXmlElement &Root = *pRoot;
    clDialogSettings Dialog;
};

inline std::map<std::string, std::string> attributesOf(const clXmlElement &Element)
{
    std::map<std::string, std::string> mapAttributes;
    for (const auto &Attribute : Element.mapAttributes)
        mapAttributes[Attribute.first.c_str()] = Attribute.second.c_str();
    return mapAttributes;
}

// One line per element in document order: the depth in blanks, the name and
// the attributes as name=value in name order.
inline void flatTree(const clXmlElement &Element, int iDepth, std::vector<std::string> &vecLines)
{
    std::string strLine(size_t(iDepth), ' ');
    strLine += Element.strName.c_str();
    for (const auto &Attribute : Element.mapAttributes)
        strLine += std::string(" ") + Attribute.first.c_str() + "=" + Attribute.second.c_str();
    vecLines.push_back(strLine);
    for (const clXmlElement *pChild : Element.listElements)
        flatTree(*pChild, iDepth + 1, vecLines);
}

inline std::vector<std::string> flatTree(const clXmlElement &Element)
{
    std::vector<std::string> vecLines;
    flatTree(Element, 0, vecLines);
    return vecLines;
}

// The whole tree as the compact writer writes it.
inline std::string compactText(const clXmlElement &Element)
{
    clString strText;
    Element.ToStringElement(strText);
    return strText.c_str();
}

// An XPath value of the file, as xmllint reads it.
inline std::string xmllintValue(const QString &strPath, const char *cpXPath)
{
    const clToolRun Lint =
        spawnTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QString::fromUtf8(cpXPath), strPath}, 10000);
    if (Lint.iExitCode != 0)
        return "(xmllint failed: " + Lint.strErr + ")";
    return QByteArray::fromStdString(Lint.strOut).trimmed().toStdString();
}

// Answers the modal windows that open while it lives: a message box with OK,
// the settings dialog after fnEdit with OK (bAccept) or Cancel. Seen lists
// them in order, with what existed while the dialog was open.
class clModalAnswers
{
public:
    explicit clModalAnswers(bool bAcceptDialog, std::function<void(clDialogSettings &)> fnEditDialog = {})
        : bAccept(bAcceptDialog), fnEdit(std::move(fnEditDialog))
    {
        QObject::connect(&Watcher, &QTimer::timeout, [this] { answer(); });
        Watcher.start(20);
    }
    std::vector<std::string> Seen;

private:
    void answer()
    {
        QWidget *pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || pModal == pLast)
            return;
        pLast = pModal;
        if (auto *pBox = qobject_cast<QMessageBox *>(pModal))
        {
            Seen.push_back("box " + pBox->windowTitle().toStdString() + ": " + pBox->text().toStdString());
            QTest::mouseClick(pBox->button(QMessageBox::Ok), Qt::LeftButton);
        }
        else if (auto *pDialog = qobject_cast<clDialogSettings *>(pModal))
        {
            const bool bAlone = pTarvanelEngine == nullptr && pDialog->parentWidget() != nullptr &&
                                pDialog->parentWidget()->findChildren<clDialogMeter *>().isEmpty();
            Seen.push_back(bAlone ? "dialog" : "dialog beside an engine or a meter");
            if (fnEdit)
                fnEdit(*pDialog);
            QTest::mouseClick(pDialog->buttonBox->button(bAccept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        }
    }

    bool bAccept;
    std::function<void(clDialogSettings &)> fnEdit;
    QTimer Watcher;
    QPointer<QWidget> pLast;
};
